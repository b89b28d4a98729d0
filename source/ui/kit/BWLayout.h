#pragma once

#include <algorithm>

// Layout arithmetic the views share: their bounds are given as percentages of
// their parent's size.

// percent % of a length in pixels, computed in float and truncated toward zero.
inline int pct (int length, float percent) { return (int) ((float) length * percent / 100.0f); }

// percent % of a fractional length: the product in float, the division in double,
// truncated toward zero (the library views lay out in this form; the two forms can
// differ by a pixel, so each view keeps its own).
inline int pctOfFloat (float length, float percent) { return (int) ((double) (length * percent) / 100.0); }

// Height of the strip behind the caption at the bottom of an assigned MIDI-learn box
// of w x h: the box draws it, and a control under a box keeps its own text above it.
inline int learnCaptionStripHeight (int w, int h)
{
    return std::max (0, (int) (std::min ((float) w * 35.0f, (float) h * 40.0f) / 100.0f));
}
