// Draws every image the program embeds and writes the name phrase list:
//
//   generate_images <resources folder> <bold typeface file>
//
// writes <resources>/images/interface/*.svg (and tx4draft.png),
// <resources>/images/tracks/*.svg, <resources>/images/genres/*.png and
// <resources>/phrases/5000_random_phrases.txt.
//
// Icons are flat one-colour silhouettes on a 64 x 64 canvas. Every shape is
// written with its outline turned clockwise and every hole counter-clockwise,
// so the images fill correctly with the non-zero rule, also when a view fills
// only their combined outline (track icons are black and tinted that way).
// Everything is computed from the names, so each run writes the same files.

#include <JuceHeader.h>

#include "BWImageNames.h"
#include "foundation/BWLibraryConstants.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace
{
using juce::Colour;
using juce::Path;
using P = juce::Point<float>;

constexpr float pi = juce::MathConstants<float>::pi;

//==============================================================================
// Path direction handling.

struct Segment
{
    // A segment holds no start point: it begins where the one before it ends, or at the subpath's
    // start. Lines leave c1 and c2 unused, and quadratics leave c2 unused.
    int order = 1; // 1 line, 2 quadratic, 3 cubic
    P c1, c2, end;
};

// An outline in a form that can be walked backwards, which juce::Path does not offer. splitPath
// makes it, appendSubPath turns it back into a path.
struct SubPath
{
    P start;
    std::vector<Segment> segments;
    bool closed = false;
};

// Takes a path apart into its subpaths, in order. out.back() relies on a start element coming
// before the first line or curve, which juce::Path sees to by starting at the origin if need be.
std::vector<SubPath> splitPath (const Path& path)
{
    std::vector<SubPath> out;
    Path::Iterator it (path);
    while (it.next())
    {
        switch (it.elementType)
        {
            case Path::Iterator::startNewSubPath: out.push_back ({ { it.x1, it.y1 }, {}, false }); break;
            case Path::Iterator::lineTo: out.back().segments.push_back ({ 1, {}, {}, { it.x1, it.y1 } }); break;
            case Path::Iterator::quadraticTo:
                out.back().segments.push_back ({ 2, { it.x1, it.y1 }, {}, { it.x2, it.y2 } });
                break;
            case Path::Iterator::cubicTo:
                out.back().segments.push_back ({ 3, { it.x1, it.y1 }, { it.x2, it.y2 }, { it.x3, it.y3 } });
                break;
            // Only the flag is set. The closing edge is not stored as a segment, which reversed
            // has to allow for.
            case Path::Iterator::closePath: out.back().closed = true; break;
        }
    }
    return out;
}

void appendSubPath (Path& p, const SubPath& s)
{
    p.startNewSubPath (s.start);
    for (auto& seg : s.segments)
    {
        if (seg.order == 1)
            p.lineTo (seg.end);
        else if (seg.order == 2)
            p.quadraticTo (seg.c1, seg.end);
        else
            p.cubicTo (seg.c1, seg.c2, seg.end);
    }
    if (s.closed)
        p.closeSubPath();
}

// Returns the same outline drawn the other way round. Fill and shape stay the same; only the sign
// of the winding changes.
SubPath reversed (SubPath s)
{
    // A lone point has no direction, and back() below needs at least one segment.
    if (s.segments.empty())
        return s;
    // Makes the unstored closing edge a real one, so the reversed outline starts at the same
    // point. A square A B C D gets the line D to A and comes out as A D C B A.
    if (s.closed && s.segments.back().end != s.start)
        s.segments.push_back ({ 1, {}, {}, s.start });
    SubPath r;
    r.closed = s.closed;
    r.start = s.segments.back().end;
    for (int i = (int) s.segments.size() - 1; i >= 0; --i)
    {
        const auto& seg = s.segments[(size_t) i];
        // A segment walked backwards ends where it used to begin: at the end of the one before it,
        // or at the start of the subpath for the first.
        const P to = i > 0 ? s.segments[(size_t) i - 1].end : s.start;
        // A line needs nothing more and a quadratic keeps its single control point, but a cubic
        // must swap its two, or the curve would bend at the wrong ends.
        if (seg.order == 1)
            r.segments.push_back ({ 1, {}, {}, to });
        else if (seg.order == 2)
            r.segments.push_back ({ 2, seg.c1, {}, to });
        else
            r.segments.push_back ({ 3, seg.c2, seg.c1, to });
    }
    return r;
}

// Signed area with y pointing down: positive for clockwise outlines. Open
// subpaths count as closed, as a fill treats them.
double signedArea (const Path& p)
{
    double area = 0.0;
    for (auto sub : splitPath (p))
    {
        // Closing the copy adds the missing edge to the sum. Curves are flattened to short lines,
        // since the area formula works on straight edges.
        sub.closed = true;
        Path closed;
        appendSubPath (closed, sub);
        juce::PathFlatteningIterator it (closed, {}, 0.05f);
        // Each edge adds twice the area it spans with the origin, hence the half at the end. A 10
        // x 10 square walked right, down, left, up sums to 200 and gives +100.
        while (it.next())
            area += (double) it.x1 * it.y2 - (double) it.x2 * it.y1;
    }
    return area * 0.5;
}

// A one-colour silhouette built from solid parts and holes.
struct Shape
{
    // Counts layers under the non-zero rule: each solid adds one and each hole takes one away, and
    // a spot is filled wherever the count is not zero. So a hole opens where it lies over exactly
    // one solid, and the order of adding does not matter.
    Path path;

    // Turns the part so that solids run clockwise and holes the other way. The direction is judged
    // for the part as a whole and all its subpaths are flipped together, so a letter or a stroked
    // ring keeps the opening it already has. A part without area counts as clockwise.
    Shape& add (const Path& part, bool hole = false)
    {
        const bool clockwise = signedArea (part) >= 0.0;
        for (auto& s : splitPath (part))
            appendSubPath (path, clockwise == ! hole ? s : reversed (s));
        return *this;
    }
    Shape& cut (const Path& part) { return add (part, true); }

    // Converts the line to the outline of its stroke and adds that, so lines end up as filled
    // areas like everything else and one fill draws the whole icon.
    Shape& stroke (const Path& line, float width, bool hole = false,
                   juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded)
    {
        Path out;
        juce::PathStrokeType (width, juce::PathStrokeType::curved, cap).createStrokedPath (out, line);
        return add (out, hole);
    }

    Shape& circle (float cx, float cy, float r, bool hole = false)
    {
        Path p;
        p.addEllipse (cx - r, cy - r, 2 * r, 2 * r);
        return add (p, hole);
    }
    Shape& ellipse (float x, float y, float w, float h, bool hole = false)
    {
        Path p;
        p.addEllipse (x, y, w, h);
        return add (p, hole);
    }
    // r is the middle of the band: ring (32, 32, 20, 6) reaches from radius 17 to 23. The stroked
    // ellipse brings its own opening, so no hole has to be cut.
    Shape& ring (float cx, float cy, float r, float width)
    {
        Path p;
        p.addEllipse (cx - r, cy - r, 2 * r, 2 * r);
        return stroke (p, width);
    }
    // A corner of 0 takes the plain rectangle, with sharp corners.
    Shape& rect (float x, float y, float w, float h, float corner = 0, bool hole = false)
    {
        Path p;
        if (corner > 0)
            p.addRoundedRectangle (x, y, w, h, corner);
        else
            p.addRectangle (x, y, w, h);
        return add (p, hole);
    }
    Shape& line (float x1, float y1, float x2, float y2, float width, bool hole = false)
    {
        Path p;
        p.startNewSubPath (x1, y1);
        p.lineTo (x2, y2);
        return stroke (p, width, hole);
    }
    // The first point has to open the subpath; a lineTo on an empty path would draw from the
    // origin instead. poly closes the result to fill it, polyline leaves it open to stroke it.
    static Path through (std::initializer_list<P> pts, bool closed)
    {
        Path p;
        bool first = true;
        for (auto pt : pts)
        {
            if (first)
                p.startNewSubPath (pt);
            else
                p.lineTo (pt);
            first = false;
        }
        if (closed)
            p.closeSubPath();
        return p;
    }
    Shape& poly (std::initializer_list<P> pts, bool hole = false) { return add (through (pts, true), hole); }
    Shape& polyline (std::initializer_list<P> pts, float width, bool hole = false)
    {
        return stroke (through (pts, false), width, hole);
    }
    // An arc around (cx, cy); angles in radians, clockwise from 12 o'clock.
    Shape& arc (float cx, float cy, float r, float from, float to, float width, bool hole = false)
    {
        Path p;
        p.addCentredArc (cx, cy, r, r, 0.0f, from, to, true);
        return stroke (p, width, hole);
    }
    // Moves everything added so far and nothing added later. A rotation keeps the turning
    // directions, while a mirroring would swap solids and holes.
    Shape& transformed (const juce::AffineTransform& t)
    {
        path.applyTransform (t);
        return *this;
    }
};

// Works on its own copy, so a part built separately can be placed without touching the original.
Path transformedPath (Path p, const juce::AffineTransform& t)
{
    p.applyTransform (t);
    return p;
}

//==============================================================================
// Text as outlines, from the bold typeface.

juce::Typeface::Ptr boldTypeface;

// boldTypeface must be set first, which run does. The baseline lies at y = 0, so most of the
// outline has negative y; callers move it by its bounds.
Path textPath (const juce::String& text, float height)
{
    juce::Font font (boldTypeface);
    font.setHeight (height);
    juce::GlyphArrangement ga;
    ga.addLineOfText (font, text, 0.0f, 0.0f);
    Path p;
    ga.createPath (p);
    return p;
}

// The text centred on (cx, cy), its letters' height about h.
Path centredText (const juce::String& text, float cx, float cy, float h)
{
    auto p = textPath (text, h * 1.38f);
    // Centres the drawn outline itself, not the line of text, so narrow signs such as "!" and "i"
    // sit in the middle whatever space the font puts around them.
    const auto b = p.getBounds();
    p.applyTransform (juce::AffineTransform::translation (cx - b.getCentreX(), cy - b.getCentreY()));
    return p;
}

//==============================================================================
// Interface icon glyphs on the 64 x 64 canvas.

P rotateAboutCentre (P p, int quarterTurns)
{
    // Each turn is a clockwise quarter about (32, 32): the point (60, 32) at the right goes to
    // (32, 60) at the bottom. This gives the order right, down, left, up that the dir arguments
    // use.
    for (int i = 0; i < quarterTurns; ++i)
        p = { 64.0f - p.y, p.x };
    return p;
}

// dir: 0 right, 1 down, 2 left, 3 up.
void chevron (Shape& s, int dir, float width = 7.0f)
{
    // Drawn pointing right and turned point by point, so all four directions share one set of
    // coordinates.
    s.polyline ({ rotateAboutCentre ({ 24, 14 }, dir), rotateAboutCentre ({ 42, 32 }, dir),
                  rotateAboutCentre ({ 24, 50 }, dir) },
                width);
}

// Scaled about the centre first and turned afterwards. At size 0.5 the corners (20, 12) and (48,
// 32) become (26, 22) and (40, 32).
void triangle (Shape& s, int dir, float size = 1.0f, bool hole = false)
{
    auto q = [&] (float x, float y) { return rotateAboutCentre ({ 32 + (x - 32) * size, 32 + (y - 32) * size }, dir); };
    s.poly ({ q (20, 12), q (48, 32), q (20, 52) }, hole);
}

void plusSign (Shape& s, float cx, float cy, float half, float width, bool hole = false)
{
    s.line (cx - half, cy, cx + half, cy, width, hole);
    s.line (cx, cy - half, cx, cy + half, width, hole);
}

// angle is where the head points, clockwise from 12 o'clock, and tip is its foremost point. back
// leads from the tip to the base and side is half the base, at right angles to it. Angle 0 puts
// the base size below the tip, 1.2 times size wide.
void arrowHead (Shape& s, P tip, float angle, float size)
{
    const P back (std::sin (angle) * -size, std::cos (angle) * size);
    const P side (std::cos (angle) * size * 0.6f, std::sin (angle) * size * 0.6f);
    s.poly ({ tip, tip + back + side, tip + back - side });
}

// Bars mirrored about cy, tallest where the wave inside the half-sine hump peaks and never under a
// quarter of amp. seed shifts that wave, which gives each icon another outline. At least two bars
// are needed, as bars - 1 is a divisor.
void waveBars (Shape& s, float x0, float x1, float cy, float amp, int bars, float seed)
{
    const float step = (x1 - x0) / (float) bars;
    for (int i = 0; i < bars; ++i)
    {
        const float t = (float) i / (float) (bars - 1);
        const float h = amp * (0.25f + 0.75f * std::abs (std::sin (t * pi * 1.7f + seed)) * std::sin (t * pi));
        // A bar takes the middle 60 percent of its slot. The extra unit above and below keeps the
        // lowest bars visible.
        s.rect (x0 + step * (float) i + step * 0.2f, cy - h - 1, step * 0.6f, 2 * h + 2, step * 0.3f);
    }
}

// Sixty short lines stand in for the curve. y points down, so the minus sign makes the first half
// wave rise.
void sineLine (Shape& s, float x0, float x1, float cy, float amp, float cycles, float width)
{
    Path p;
    for (int i = 0; i <= 60; ++i)
    {
        const float t = (float) i / 60.0f;
        const P pt (x0 + (x1 - x0) * t, cy - amp * std::sin (t * cycles * 2 * pi));
        if (i == 0)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
    }
    s.stroke (p, width);
}

void padlock (Shape& s, bool open)
{
    s.rect (14, 28, 36, 28, 5);
    s.circle (32, 39, 4.5f, true);
    s.rect (30, 40, 4, 9, 1, true);
    Path shackle;
    // Open moves the shackle 8 to the right and ends its right leg at the arc, so only the left
    // leg still reaches down to the body.
    const float x = open ? 8.0f : 0.0f;
    shackle.startNewSubPath (21 + x, 29);
    shackle.lineTo (21 + x, 20);
    // Runs over the top from 9 to 3 o'clock. It starts exactly where the left leg ended and so
    // continues that line.
    shackle.addCentredArc (32 + x, 20, 11, 11, 0.0f, -pi * 0.5f, pi * 0.5f);
    shackle.lineTo (43 + x, open ? 20.0f : 29.0f);
    s.stroke (shackle, 6.0f, false, juce::PathStrokeType::butt);
}

// Zero waves leaves the bare cone, the muted form. Each wave is centred on 3 o'clock and lies 8
// further out than the one before.
void speaker (Shape& s, int waves)
{
    s.poly ({ { 8, 24 }, { 18, 24 }, { 30, 13 }, { 30, 51 }, { 18, 40 }, { 8, 40 } });
    for (int i = 0; i < waves; ++i)
        s.arc (30, 32, 9.0f + 8.0f * (float) i, pi * 0.22f, pi * 0.78f, 4.5f);
}

// Pips are added in symmetric groups that build on each other: an odd number has the centre, two
// and up one diagonal, four and up the other, six the middle of both sides. Five is thus the
// centre plus both diagonals.
void dice (Shape& s, int pips, float x, float y, float size)
{
    s.rect (x, y, size, size, size * 0.2f);
    // Pip size and places are shares of size, so the small die beside a plus sign and the large
    // one look alike.
    const float r = size * 0.085f;
    auto pip = [&] (float fx, float fy) { s.circle (x + size * fx, y + size * fy, r, true); };
    if (pips % 2 == 1)
        pip (0.5f, 0.5f);
    if (pips >= 2)
    {
        pip (0.27f, 0.27f);
        pip (0.73f, 0.73f);
    }
    if (pips >= 4)
    {
        pip (0.73f, 0.27f);
        pip (0.27f, 0.73f);
    }
    if (pips >= 6)
    {
        pip (0.27f, 0.5f);
        pip (0.73f, 0.5f);
    }
}

void gear (Shape& s)
{
    Path teeth;
    const int n = 8;
    for (int i = 0; i < n * 4; ++i)
    {
        const float a = (float) i / (float) (n * 4) * 2 * pi;
        // Of every four points two lie on the outer radius and two on the inner, which makes 32
        // points into 8 teeth. The short step from one radius to the other is a tooth's flank.
        const float r = (i % 4 == 0 || i % 4 == 1) ? 26.0f : 20.0f;
        const P pt (32 + r * std::sin (a), 32 - r * std::cos (a));
        if (i == 0)
            teeth.startNewSubPath (pt);
        else
            teeth.lineTo (pt);
    }
    teeth.closeSubPath();
    s.add (teeth);
    s.circle (32, 32, 8, true);
}

// Walks twice as many corners as there are points, by turns on the outer and inner radius,
// starting with a point at the top. A small inner radius gives the thin sparkle, a larger one a
// burst.
void star (Shape& s, float cx, float cy, float outer, float inner, int points, bool hole = false)
{
    Path p;
    for (int i = 0; i < points * 2; ++i)
    {
        const float a = (float) i / (float) (points * 2) * 2 * pi;
        const float r = i % 2 == 0 ? outer : inner;
        const P pt (cx + r * std::sin (a), cy - r * std::cos (a));
        if (i == 0)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
    }
    p.closeSubPath();
    s.add (p, hole);
}

Path squirclePath (float x, float y, float w, float h)
{
    Path p;
    for (int i = 0; i < 96; ++i)
    {
        const float a = (float) i / 96.0f * 2 * pi;
        const float c = std::cos (a), sn = std::sin (a);
        // The square root of cosine and sine gives a curve with x^4 + y^4 = 1, between a circle
        // and a square: at 45 degrees it reaches 0.84 instead of 0.71. The root is taken of the
        // absolute value and copysign puts the sign back.
        const float px = std::copysign (std::pow (std::abs (c), 0.5f), c);
        const float py = std::copysign (std::pow (std::abs (sn), 0.5f), sn);
        const P pt (x + w * 0.5f * (1 + px), y + h * 0.5f * (1 + py));
        if (i == 0)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
    }
    p.closeSubPath();
    return p;
}

// Runs from the bottom tip up the left side to the notch and down the right. The right half
// mirrors the left about x = 32, so a change to one control point needs its partner changed too.
void heart (Shape& s)
{
    Path p;
    p.startNewSubPath (32, 54);
    p.cubicTo (12, 40, 6, 30, 8, 21);
    p.cubicTo (10, 11, 26, 8, 32, 20);
    p.cubicTo (38, 8, 54, 11, 56, 21);
    p.cubicTo (58, 30, 52, 40, 32, 54);
    p.closeSubPath();
    s.add (p);
}

void midiSocket (Shape& s, float cx, float cy, float r)
{
    s.circle (cx, cy, r);
    for (int i = 0; i < 5; ++i)
    {
        // Five pins from -90 to +90 degrees in steps of 45. The -1 in the next line turns the
        // usual upward direction round, so the arc of pins hangs below the centre, opposite the
        // key slot at the top.
        const float a = -pi * 0.5f + (float) i * pi * 0.25f;
        s.circle (cx + r * 0.55f * std::sin (a), cy - r * 0.55f * std::cos (a) * -1.0f, r * 0.1f, true);
    }
    s.rect (cx - r * 0.12f, cy - r * 0.85f, r * 0.24f, r * 0.2f, 0, true);
}

// Boundary i lies between white keys i - 1 and i, counted from C. Boundaries 3 and 7 are E-F and
// B-C, which have no black key, and the pattern repeats every seven: 7 whites get 5 black keys.
void keyboardKeys (Shape& s, float x, float y, float w, float h, int whites)
{
    // The width is divided evenly, and each white key gives up 0.8 on both sides to leave a gap.
    const float kw = w / (float) whites;
    for (int i = 0; i < whites; ++i)
        s.rect (x + kw * (float) i + 0.8f, y, kw - 1.6f, h, 1.5f);
    // Black keys: the body shows through between them.
    for (int i = 1; i < whites; ++i)
        if (i % 7 != 3 && i % 7 != 0)
            s.rect (x + kw * (float) i - kw * 0.3f, y, kw * 0.6f, h * 0.58f, 0.8f, true);
}

// Picks the drawing from the name. The first test that fits wins, so narrow tests must stay ahead
// of broad ones: "midiexport" before "export", "sample_edit" before "edit", "resetlockoff" before
// "lock". A new branch placed too low is swallowed by an earlier one.
Shape interfaceGlyph (const juce::String& name)
{
    Shape s;
    const auto n = name.toLowerCase();
    // Searches the lower-case name, so a key written with a capital would not be found.
    auto has = [&] (const char* k) { return n.contains (k); };
    // Reads the direction from the end of the name; a name without such an ending points right.
    auto dirOf = [&] {
        if (n.endsWith ("down"))
            return 1;
        if (n.endsWith ("left"))
            return 2;
        if (n.endsWith ("up"))
            return 3;
        return 0;
    };

    if (n == "squircle")
        s.add (squirclePath (2, 2, 60, 60));
    else if (n.startsWith ("arrowdark") || n.startsWith ("arrowdull") || n.startsWith ("arrowwhite"))
        chevron (s, dirOf());
    else if (n.contains ("infinity"))
    {
        // A figure of eight lying on its side: it starts at the right (56, 32), crosses the centre
        // at a quarter and three quarters of the way, and reaches (8, 32) at half.
        Path p;
        for (int i = 0; i <= 80; ++i)
        {
            const float t = (float) i / 80.0f * 2 * pi;
            const float d = 1.0f + std::sin (t) * std::sin (t);
            const P pt (32 + 24 * std::cos (t) / d, 32 + 24 * std::sin (t) * std::cos (t) / d);
            if (i == 0)
                p.startNewSubPath (pt);
            else
                p.lineTo (pt);
        }
        p.closeSubPath();
        s.stroke (p, 6.0f);
    }
    else if (name.length() >= 3 && name[1] == '_'
             && (name.startsWith ("A") || name.startsWith ("B") || name.startsWith ("C") || name.startsWith ("Z")))
    {
        // A plate with the name's first letter cut out. The test looks at the name as written, so
        // only a capital followed by an underscore gets here.
        s.rect (8, 8, 48, 48, 12);
        s.cut (centredText (name.substring (0, 1), 32, 32, 26));
        // Plate and letter are already in the shape, so both turn together, a clockwise quarter.
        if (n.endsWith ("rotated"))
            s.transformed (juce::AffineTransform::rotation (pi * 0.5f, 32, 32));
    }
    else if (n == "bp_off" || n == "bp_on" || n == "hp_off" || n == "hp_on" || n == "lp_off" || n == "lp_on")
    {
        // The three branches only lay out the open curve: flat then falling, rising then flat, or
        // a hump. How it is drawn is decided once, after them.
        Path p;
        if (n.startsWith ("lp"))
        {
            p.startNewSubPath (6, 24);
            p.lineTo (30, 24);
            p.cubicTo (42, 24, 44, 30, 50, 50);
        }
        else if (n.startsWith ("hp"))
        {
            p.startNewSubPath (14, 50);
            p.cubicTo (20, 30, 22, 24, 34, 24);
            p.lineTo (58, 24);
        }
        else
        {
            p.startNewSubPath (8, 50);
            p.cubicTo (20, 48, 22, 18, 32, 18);
            p.cubicTo (42, 18, 44, 48, 56, 50);
        }
        // The chosen type is a lit plate with its curve cut out, not only a colour.
        if (n.endsWith ("_on"))
            s.rect (0, 6, 64, 52, 12).stroke (p, 5.0f, true);
        else
            s.stroke (p, 5.0f);
    }
    else if (n == "backeditorellipsesteps")
        s.ellipse (2, 14, 60, 36);
    else if (has ("dragmidi"))
    {
        midiSocket (s, 26, 34, 18);
        arrowHead (s, { 58, 12 }, pi * 0.25f, 12);
        s.line (46, 24, 54, 16, 4);
    }
    else if (n == "folder" || n == "load" || n == "loaddown")
    {
        s.poly ({ { 6, 16 }, { 24, 16 }, { 29, 21 }, { 58, 21 }, { 58, 52 }, { 6, 52 } });
        if (n != "folder")
        {
            s.line (32, 28, 32, 44, 4, true);
            s.poly ({ { 25, 38 }, { 39, 38 }, { 32, 47 } }, true);
        }
    }
    else if (has ("onoff"))
    {
        // The arc leaves 72 degrees open at the top, and the upright bar stands in that gap.
        s.arc (32, 34, 19, pi * 0.2f, pi * 1.8f, 6.0f);
        s.line (32, 8, 32, 30, 6.0f);
    }
    else if (n == "playv2" || n.startsWith ("playactive") || n.startsWith ("playinactive"))
        triangle (s, 0);
    else if (n == "stopv2")
        s.rect (16, 16, 32, 32, 4);
    else if (has ("plug"))
    {
        s.rect (18, 22, 28, 20, 4);
        s.rect (23, 8, 5, 16, 2);
        s.rect (36, 8, 5, 16, 2);
        s.poly ({ { 24, 42 }, { 40, 42 }, { 35, 50 }, { 29, 50 } });
        s.line (32, 49, 32, 58, 4);
    }
    else if (has ("sample_edit") || has ("samplespanel"))
    {
        waveBars (s, 6, 58, 32, 18, 9, 0.6f);
        s.rect (4, 6, 3, 52, 1);
        s.rect (57, 6, 3, 52, 1);
    }
    else if (n == "active_off" || n == "active_on")
        s.circle (32, 32, 14);
    else if (n == "alloff" || n == "allon")
    {
        // i % 2 is the column and i / 2 the row. The same counting lays out the other grids in
        // this function.
        for (int i = 0; i < 4; ++i)
            s.rect (10 + 24 * (float) (i % 2), 10 + 24 * (float) (i / 2), 20, 20, 4);
    }
    else if (has ("arpeggio"))
    {
        // Each bar starts 10 higher and is 10 taller than the last, so all four stand on y = 54.
        for (int i = 0; i < 4; ++i)
            s.rect (8 + 13 * (float) i, 44 - 10 * (float) i, 10, 10 + 10 * (float) i, 2.5f);
    }
    else if (n == "array1" || n == "array2clicked")
    {
        // Two by two or three by three dots in a fixed field of 44, so the larger grid gets
        // smaller dots, not a larger picture.
        const int k = n == "array1" ? 2 : 3;
        const float step = 44.0f / (float) k;
        for (int i = 0; i < k * k; ++i)
            s.circle (10 + step * 0.5f + step * (float) (i % k), 10 + step * 0.5f + step * (float) (i / k),
                      step * 0.32f);
    }
    else if (has ("midiexport"))
    {
        midiSocket (s, 26, 36, 18);
        s.line (48, 30, 48, 10, 4);
        s.poly ({ { 41, 14 }, { 55, 14 }, { 48, 4 } });
    }
    else if (has ("export"))
    {
        // The tray is shared; only the arrow differs, leaving to the upper right or straight up.
        const bool diag = has ("diag");
        s.polyline ({ { 12, 36 }, { 12, 54 }, { 52, 54 }, { 52, 36 } }, 5);
        if (diag)
        {
            s.line (24, 40, 46, 18, 5);
            s.poly ({ { 52, 10 }, { 52, 28 }, { 34, 10 } });
        }
        else
        {
            s.line (32, 42, 32, 18, 5);
            s.poly ({ { 20, 22 }, { 44, 22 }, { 32, 8 } });
        }
    }
    else if (has ("backspace"))
    {
        s.poly ({ { 4, 32 }, { 20, 14 }, { 58, 14 }, { 58, 50 }, { 20, 50 } });
        s.line (30, 24, 46, 40, 4, true);
        s.line (46, 24, 30, 40, 4, true);
    }
    else if (has ("clear"))
    {
        s.ring (32, 32, 20, 6);
        s.line (18, 46, 46, 18, 6);
    }
    else if (has ("close"))
    {
        s.line (16, 16, 48, 48, 7);
        s.line (48, 16, 16, 48, 7);
    }
    else if (has ("collapse"))
    {
        s.polyline ({ { 18, 8 }, { 32, 22 }, { 46, 8 } }, 6);
        s.polyline ({ { 18, 56 }, { 32, 42 }, { 46, 56 } }, 6);
    }
    else if (n == "combobutton")
    {
        // A plain downward arrow across the canvas: the tag button stretches it
        // into a wide, low strip, where a box around it would read as a bar.
        s.poly ({ { 2, 8 }, { 62, 8 }, { 32, 56 } });
    }
    else if (has ("copy"))
    {
        s.rect (8, 8, 34, 34, 5);
        s.rect (13, 13, 24, 24, 2, true);
        // Covers the inside of the sheet behind it. Where they overlap, the back sheet counts +1,
        // its hole -1 and this one +1, which leaves 1, so the area is filled.
        s.rect (22, 22, 34, 34, 5);
    }
    else if (has ("customsteps") || n == "steps")
    {
        // Heights only: the top is 54 minus the height, so all bars stand on one line.
        const float hs[] = { 20, 34, 14, 44, 26 };
        for (int i = 0; i < 5; ++i)
            s.rect (6 + 11 * (float) i, 54 - hs[i], 8, hs[i], 2);
    }
    else if (n.startsWith ("dice") && (has ("inc") || has ("dec")))
    {
        // This test must come before the plain dice test, which would also match these names. The
        // die is smaller and moved left to make room for the sign.
        dice (s, 3, 4, 16, 32);
        if (has ("inc"))
            plusSign (s, 50, 32, 8, 5);
        else
            s.line (42, 32, 58, 32, 5);
    }
    else if (n.startsWith ("dice"))
        dice (s, 5, 8, 8, 48);
    else if (has ("resetdice"))
    {
        s.arc (32, 32, 20, pi * 0.15f, pi * 1.75f, 6);
        // The tip is taken from the arc's own starting point, 20 out from the centre at 0.15 pi,
        // then nudged so the head sits over the line's end. A new radius or start angle has to be
        // changed in both lines.
        arrowHead (s, { 32 + 20 * std::sin (pi * 0.15f) + 4, 32 - 20 * std::cos (pi * 0.15f) + 6 }, pi * 0.6f, 12);
        s.rect (24, 24, 16, 16, 4);
    }
    else if (n == "dots")
    {
        for (int i = 0; i < 3; ++i)
            s.circle (14 + 18 * (float) i, 32, 5.5f);
    }
    else if (n == "downactive")
        triangle (s, 1);
    else if (has ("download"))
    {
        s.polyline ({ { 12, 40 }, { 12, 54 }, { 52, 54 }, { 52, 40 } }, 5);
        s.line (32, 8, 32, 34, 5);
        s.poly ({ { 20, 30 }, { 44, 30 }, { 32, 44 } });
    }
    else if (has ("dragaudio"))
    {
        waveBars (s, 4, 40, 36, 16, 6, 1.3f);
        arrowHead (s, { 60, 6 }, pi * 0.25f, 12);
        s.line (46, 20, 55, 11, 4);
    }
    else if (n == "drag")
    {
        s.line (32, 12, 32, 52, 4);
        s.line (12, 32, 52, 32, 4);
        triangle (s, 3, 0.35f);
        for (int d = 0; d < 4; ++d)
        {
            // One head is described at the right edge and turned to the other three.
            auto q = [&] (float x, float y) { return rotateAboutCentre ({ x, y }, d); };
            s.poly ({ q (50, 24), q (60, 32), q (50, 40) });
        }
    }
    else if (has ("edit"))
    {
        // The pen is put together upright in a shape of its own and then tilted as one piece by 45
        // degrees, which takes its tip to the lower left.
        Shape pen;
        pen.rect (26, 6, 12, 40, 2);
        pen.poly ({ { 26, 48 }, { 38, 48 }, { 32, 58 } });
        s.add (transformedPath (pen.path, juce::AffineTransform::rotation (pi * 0.25f, 32, 32)));
    }
    else if (has ("effectspanel") || n == "fx_off")
        s.add (centredText ("FX", 32, 32, 30));
    else if (has ("email"))
    {
        s.rect (6, 14, 52, 36, 5);
        s.polyline ({ { 10, 19 }, { 32, 35 }, { 54, 19 } }, 4, true);
    }
    else if (has ("erase"))
    {
        Shape e;
        e.rect (14, 18, 36, 24, 4);
        s.add (transformedPath (e.path, juce::AffineTransform::rotation (-pi * 0.25f, 32, 30)));
        s.line (10, 54, 54, 54, 4);
    }
    else if (has ("forum"))
    {
        s.rect (6, 8, 36, 26, 6);
        s.poly ({ { 12, 32 }, { 20, 32 }, { 12, 42 } });
        s.rect (26, 26, 32, 22, 6);
        s.poly ({ { 50, 46 }, { 44, 46 }, { 52, 56 } });
    }
    else if (has ("generationmodeai") || has ("smartbutton") || has ("smartpreset"))
    {
        star (s, 28, 34, 22, 6, 4);
        star (s, 50, 14, 9, 2.5f, 4);
    }
    else if (has ("generationmodeuser"))
    {
        s.circle (32, 20, 11);
        Path body;
        // The upper half of an ellipse, from 9 over 12 to 3 o'clock, forms the shoulders under the
        // head.
        body.addPieSegment (10, 34, 44, 44, -pi * 0.5f, pi * 0.5f, 0);
        s.add (body);
    }
    else if (n == "importsamplearrow")
    {
        s.line (32, 6, 32, 40, 6);
        s.poly ({ { 18, 34 }, { 46, 34 }, { 32, 52 } });
        s.rect (12, 54, 40, 5, 2);
    }
    else if (n == "important_info" || n == "warning")
    {
        if (n == "warning")
            s.poly ({ { 32, 6 }, { 60, 56 }, { 4, 56 } });
        else
            s.circle (32, 32, 26);
        // The mark sits lower in the triangle, which is too narrow at the height of the canvas
        // centre.
        s.cut (centredText ("!", 32, n == "warning" ? 38.0f : 32.0f, 28));
    }
    else if (n == "info" || n == "infoactive")
    {
        s.circle (32, 32, 26);
        s.cut (centredText ("i", 32, 32, 30));
    }
    else if (n.startsWith ("keyboard") || n == "sequencers_performance")
        keyboardKeys (s, 6, 12, 52, 40, 7);
    else if (n.startsWith ("left") || n.startsWith ("right"))
        triangle (s, n.startsWith ("left") ? 2 : 0, 0.8f);
    else if (has ("library_presets") || has ("presets_library") || has ("preset_menu"))
    {
        for (int i = 0; i < 3; ++i)
        {
            s.circle (12, 16 + 16 * (float) i, 4.5f);
            s.rect (22, 12 + 16 * (float) i, 34, 8, 4);
        }
    }
    else if (has ("library_samples") || has ("samples_library") || has ("samplepreset"))
    {
        waveBars (s, 6, 58, 32, 20, 8, 2.1f);
    }
    else if (n == "listarrow" || n == "pointerup" || n.startsWith ("pointer_"))
    {
        // The list arrow points down and "pointerup" up; the other pointers take their direction
        // from the name, and without one they point right.
        const int d = n == "listarrow" ? 1 : n == "pointerup" ? 3 : has ("down") ? 1 : has ("left") ? 2 : 0;
        triangle (s, d, 0.7f);
    }
    else if (has ("locate"))
    {
        s.ring (32, 32, 17, 5);
        s.circle (32, 32, 5);
        for (int d = 0; d < 4; ++d)
        {
            // One tick from the edge inwards, turned to the four sides so that it crosses the
            // ring.
            const P a = rotateAboutCentre ({ 32, 4 }, d), b = rotateAboutCentre ({ 32, 14 }, d);
            s.line (a.x, a.y, b.x, b.y, 5);
        }
    }
    else if (n == "resetlockoff")
        padlock (s, true);
    else if (has ("lock"))
        padlock (s, false);
    else if (has ("love"))
        heart (s);
    else if (n == "magnify")
    {
        s.ring (27, 27, 16, 6);
        s.line (39, 39, 54, 54, 8);
    }
    else if (has ("manual"))
    {
        s.poly ({ { 6, 14 }, { 20, 10 }, { 30, 14 }, { 30, 54 }, { 20, 50 }, { 6, 54 } });
        s.poly ({ { 34, 14 }, { 44, 10 }, { 58, 14 }, { 58, 54 }, { 44, 50 }, { 34, 54 } });
    }
    else if (has ("menu"))
    {
        for (int i = 0; i < 3; ++i)
            s.rect (10, 15 + 15 * (float) i, 44, 6, 3);
    }
    else if (has ("midilearn"))
        midiSocket (s, 32, 32, 26);
    else if (n.startsWith ("mix"))
    {
        // Heights of the three knobs; each is drawn with its middle on its value.
        const float knob[] = { 22, 40, 30 };
        for (int i = 0; i < 3; ++i)
        {
            const float x = 14 + 18 * (float) i;
            s.rect (x - 2, 8, 4, 48, 2);
            s.rect (x - 7, knob[i] - 4, 14, 8, 2);
        }
    }
    else if (has ("mode_performance"))
    {
        for (int i = 0; i < 4; ++i)
            s.rect (8 + 25 * (float) (i % 2), 8 + 25 * (float) (i / 2), 23, 23, 5);
    }
    else if (has ("mode_playback"))
    {
        s.circle (32, 32, 26);
        // The triangle is a hole in the disc, so the button behind shows through it.
        triangle (s, 0, 0.6f, true);
    }
    else if (has ("momentary"))
    {
        s.ring (32, 32, 23, 5);
        s.circle (32, 32, 13);
    }
    else if (n == "store")
    {
        // Inside a padding of its own: the pack store row draws it at its full height.
        s.ring (32, 26, 8, 3);
        s.rect (17, 26, 30, 23, 3);
        s.rect (25, 32, 14, 3, 1.5f, true);
    }
    else if (n == "pack")
    {
        s.rect (8, 16, 48, 40, 4);
        s.rect (6, 8, 52, 12, 3);
        s.rect (26, 26, 12, 5, 2, true);
    }
    else if (has ("pattern"))
    {
        for (int i = 0; i < 8; ++i)
        {
            const float x = 6 + 13.5f * (float) (i % 4), y = 16 + 18 * (float) (i / 4);
            s.rect (x, y, 11, 14, 2.5f);
            // True for i = 0, 3 and 6: those cells become frames and the other five stay full.
            if ((i * 5) % 3 == 0)
                s.rect (x + 2.5f, y + 2.5f, 6, 9, 1, true);
        }
    }
    else if (n == "performance_cue")
    {
        s.arc (32, 36, 22, -pi * 0.5f, pi * 0.5f, 5);
        s.rect (6, 34, 12, 22, 4);
        s.rect (46, 34, 12, 22, 4);
    }
    else if (n == "performance_snapshot")
    {
        s.rect (4, 18, 56, 38, 6);
        s.rect (20, 10, 24, 10, 3);
        s.circle (32, 37, 12, true);
        s.circle (32, 37, 7);
    }
    else if (n == "performance_solo")
    {
        s.circle (32, 32, 26);
        s.cut (centredText ("S", 32, 32, 28));
    }
    else if (has ("pitch_scale"))
    {
        for (int i = 0; i < 5; ++i)
            s.rect (6 + 11 * (float) i, 48 - 9 * (float) i, 9, 8, 2);
    }
    else if (n == "plus" || n == "plusdown" || n.startsWith ("stepperinc"))
        plusSign (s, 32, 32, 18, 7);
    else if (n == "remove" || n == "removedown" || n.startsWith ("stepperdec"))
        s.line (14, 32, 50, 32, 7);
    else if (has ("preview") || has ("sounds"))
        speaker (s, n.endsWith ("off") ? 0 : 2);
    else if (has ("random"))
    {
        Path a, b;
        a.startNewSubPath (6, 18);
        a.cubicTo (30, 18, 30, 46, 50, 46);
        b.startNewSubPath (6, 46);
        b.cubicTo (30, 46, 30, 18, 50, 18);
        s.stroke (a, 5);
        s.stroke (b, 5);
        s.poly ({ { 48, 10 }, { 60, 18 }, { 48, 26 } });
        s.poly ({ { 48, 38 }, { 60, 46 }, { 48, 54 } });
    }
    else if (n.startsWith ("redo") || n.startsWith ("undo"))
    {
        Path p;
        const bool redo = n.startsWith ("redo");
        // Mirrors one drawing about x = 32. The tail starts at 12 for redo and at 52 for undo, and
        // every other x carries dir the same way.
        const float dir = redo ? 1.0f : -1.0f;
        p.startNewSubPath (32 - 20 * dir, 50);
        p.cubicTo (32 - 24 * dir, 22, 32 + 4 * dir, 16, 32 + 16 * dir, 22);
        s.stroke (p, 6);
        s.poly ({ { 32 + 24 * dir, 12 }, { 32 + 24 * dir, 32 }, { 32 + 6 * dir, 28 } });
    }
    else if (has ("remix"))
    {
        s.arc (32, 32, 20, pi * 0.1f, pi * 0.85f, 5);
        s.arc (32, 32, 20, pi * 1.1f, pi * 1.85f, 5);
        // The heads sit near the ends of the two arcs, at 0.85 pi and 1.85 pi. Each shifts by 8
        // away from the arc's end, in opposite directions, so the picture stays the same when
        // turned by half a circle.
        arrowHead (s, { 32 + 20 * std::sin (pi * 0.85f) - 8, 32 - 20 * std::cos (pi * 0.85f) }, pi * 1.35f, 11);
        arrowHead (s, { 32 + 20 * std::sin (pi * 1.85f) + 8, 32 - 20 * std::cos (pi * 1.85f) }, pi * 0.35f, 11);
    }
    else if (has ("sampleplay"))
    {
        // This and the next branch have to stay ahead of the general "sample" test below, which
        // fits their names too.
        waveBars (s, 4, 40, 32, 18, 6, 0.2f);
        triangle (s, 0, 0.5f);
    }
    else if (n == "sampleup")
    {
        waveBars (s, 4, 60, 40, 14, 8, 0.9f);
        s.poly ({ { 22, 18 }, { 42, 18 }, { 32, 6 } });
    }
    else if (n.startsWith ("sample"))
        waveBars (s, 6, 58, 32, 22, 9, n == "sample" ? 0.3f : 1.7f);
    else if (n.startsWith ("save"))
    {
        s.poly ({ { 8, 8 }, { 46, 8 }, { 56, 18 }, { 56, 56 }, { 8, 56 } });
        // The shutter and the label are holes in the body, whose upper right corner is bevelled.
        s.rect (18, 8, 24, 14, 0, true);
        s.rect (16, 32, 32, 20, 3, true);
    }
    else if (n.startsWith ("settings"))
        gear (s);
    else if (has ("soundwave"))
        sineLine (s, 6, 58, 32, 16, 2, 5);
    else if (n == "support" || n == "supporthover")
    {
        s.circle (32, 32, 26);
        s.cut (centredText ("?", 32, 32, 30));
    }
    else if (has ("swap"))
    {
        s.line (8, 22, 48, 22, 5);
        s.poly ({ { 44, 12 }, { 58, 22 }, { 44, 32 } });
        s.line (16, 42, 56, 42, 5);
        s.poly ({ { 20, 32 }, { 6, 42 }, { 20, 52 } });
    }
    else if (n == "taboff" || n == "tabon")
    {
        Path p;
        // The four flags round the two upper corners only, so the tab stands flat on what lies
        // below it.
        p.addRoundedRectangle (4, 14, 56, 44, 10, 10, true, true, false, false);
        s.add (p);
    }
    else if (n.startsWith ("toggle"))
    {
        s.rect (2, 16, 60, 32, 16);
        // Only "toggleon" has its knob at the right; every other toggle, the red one included,
        // shows it at the left.
        s.circle (n == "toggleon" ? 46.0f : 18.0f, 32, 11, true);
    }
    else if (n == "upanddownarrows")
    {
        s.poly ({ { 18, 26 }, { 46, 26 }, { 32, 8 } });
        s.poly ({ { 18, 38 }, { 46, 38 }, { 32, 56 } });
    }
    else if (has ("website"))
    {
        s.ring (32, 32, 24, 4);
        // A tall ellipse with a narrower one cut out of it leaves the two curved lines of the
        // globe.
        s.ellipse (20, 8, 24, 48);
        s.ellipse (24, 10, 16, 44, true);
        s.line (8, 32, 56, 32, 4);
    }
    else if (has ("youtube"))
    {
        s.rect (4, 12, 56, 40, 12);
        triangle (s, 0, 0.5f, true);
    }
    else if (has ("complexity"))
        jassertfalse; // drawn on its own canvas
    else
    {
        // A name without a branch still gets a picture, a plain disc, and the exit code stays 0.
        // This message is what tells that a drawing has to be added.
        std::fprintf (stderr, "no glyph for %s\n", name.toRawUTF8());
        s.circle (32, 32, 20);
    }
    return s;
}

// The interface colour of a name from its state in the name.
Colour interfaceColour (const juce::String& name)
{
    // Exact names come first, then the states read from the ending, and whatever is left is grey.
    // A special colour for a name that also ends in a state must therefore stand above those
    // tests.
    const auto n = name.toLowerCase();
    if (n == "squircle")
        return Colour (0xff000000);
    if (n.startsWith ("arrowdark"))
        return Colour (0xff343548);
    if (n.startsWith ("arrowdull"))
        return Colour (0xff585c72);
    if (n.startsWith ("arrowwhite") || n == "dicewhite")
        return Colour (0xffebebeb);
    if (n == "dicered" || n == "close_red" || n == "toggleoffred")
        return Colour (0xfff55464);
    // The dice of a mode that is not chosen: bright, but not lit like "dicered".
    if (n == "dicebright")
        return Colour (0xffc9ccdb);
    // Drawn on the save panel's grey button.
    if (n == "randominactive")
        return Colour (0xff343548);
    // Shown while the transport plays: lit, so playing shows at a glance.
    if (n == "stopv2")
        return Colour (0xffff6e81);
    if (n == "lockblack")
        return Colour (0xff000000);
    // Arrows are left out because there "down" is a direction, not a pressed state.
    if (n.endsWith ("hover") || (n.endsWith ("down") && ! n.startsWith ("arrow")))
        return Colour (0xffebebeb);
    // "inactive" also ends with "active" and has to be ruled out. "On" and "ON" are looked up in
    // the name as written: in lower case the test would also light names such as "combobutton".
    const bool on = (n.endsWith ("active") && ! n.endsWith ("inactive")) || n.endsWith ("_on") || n.endsWith ("clicked")
        || n.endsWith ("on_rotated") || name.endsWith ("On") || name.endsWith ("ON") || n == "allon" || n == "patternon"
        || n == "soundson" || n == "tabon" || n == "customstepson" || n == "complexity_slider_background_on";
    return on ? Colour (0xffff6e81) : Colour (0xff858aab);
}

//==============================================================================
// Track icons: black silhouettes, varied by the number in the name.

void drumBody (Shape& s, float x, float y, float w, float h, int lugs)
{
    // The shell starts a little below the top so that the ellipse of the rim closes it. All
    // measures are shares of w and h, so one routine draws flat snares and tall drums.
    s.rect (x, y + h * 0.12f, w, h * 0.88f, w * 0.08f);
    s.ellipse (x, y, w, h * 0.26f);
    s.ellipse (x + w * 0.06f, y + h * 0.04f, w * 0.88f, h * 0.16f, true);
    for (int i = 0; i < lugs; ++i)
    {
        // Spreads the lugs from 15 to 85 percent of the width: four of them land at 15, 38, 62 and
        // 85. jmax keeps a single lug from dividing by zero, and with none the loop does not run.
        const float lx = x + w * (0.15f + 0.7f * (float) i / (float) juce::jmax (1, lugs - 1));
        s.rect (lx - 1.2f, y + h * 0.4f, 2.4f, h * 0.45f, 1, true);
    }
}

void guitar (Shape& s, float scale, bool pointy)
{
    // Built upright and tilted by 36 degrees as a whole at the end. scale changes the body and the
    // sound hole, while neck and head keep their size.
    Shape g;
    g.circle (32, 46, 13 * scale);
    g.circle (32, 30, 9.5f * scale);
    g.rect (29.5f, 4, 5, 30, 1.5f);
    if (pointy)
        g.poly ({ { 27, 2 }, { 37, 2 }, { 35, 10 }, { 29, 10 } });
    else
        g.rect (27, 2, 10, 9, 3);
    g.circle (32, 44, 4.2f * scale, true);
    g.rect (26, 53, 12, 3, 1, true);
    s.add (transformedPath (g.path, juce::AffineTransform::rotation (pi * 0.2f, 32, 32)));
}

// Only whether variant is even matters: a long capsule with two slits, or a ball with one. The
// cradle and the stand are common to both.
void microphone (Shape& s, int variant)
{
    if (variant % 2 == 0)
    {
        s.rect (22, 4, 20, 30, 10);
        s.rect (26, 12, 12, 2.5f, 1, true);
        s.rect (26, 18, 12, 2.5f, 1, true);
    }
    else
    {
        s.circle (32, 16, 12);
        s.line (24, 16, 40, 16, 2.5f, true);
    }
    // Runs clockwise from 3 to 9 o'clock, so the cradle passes under the capsule.
    s.arc (32, 26, 16, pi * 0.5f, pi * 1.5f, 4);
    s.line (32, 42, 32, 54, 4);
    s.rect (20, 54, 24, 5, 2.5f);
}

void pixelSprite (Shape& s, juce::uint32 seed, bool symmetric)
{
    // Seeded with the number in the name, so a sprite looks the same in every run.
    juce::Random r ((juce::int64) seed);
    const int cells = 8;
    const float c = 56.0f / (float) cells;
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells / 2; ++x)
        {
            // Cells on the top, bottom and outer edge are filled less often, 0.3 against 0.62,
            // which keeps the figure compact with a ragged outline. Each cell draws exactly one
            // number, whichever chance applies.
            const bool on = (y > 0 && y < cells - 1 && x > 0) ? r.nextFloat() < 0.62f : r.nextFloat() < 0.3f;
            if (! on)
                continue;
            s.rect (4 + c * (float) x, 4 + c * (float) y, c, c);
            // Column x is repeated in column 7 - x, so four drawn columns make a figure eight
            // wide.
            if (symmetric)
                s.rect (4 + c * (float) (cells - 1 - x), 4 + c * (float) y, c, c);
        }
}

// cy is the height of the plate, which the stand runs down from. A second plate is drawn without a
// stand, to share the first one's.
void cymbal (Shape& s, float cy, float w, bool stand)
{
    s.ellipse (32 - w * 0.5f, cy - 5, w, 10);
    s.ellipse (28, cy - 8, 8, 6);
    if (stand)
    {
        s.line (32, cy, 32, 54, 3.5f);
        s.polyline ({ { 20, 60 }, { 32, 52 }, { 44, 60 } }, 3);
    }
}

// x and y are the middle of the head. The stem rises 34 above that, and callers rely on this to
// lay a beam across two notes.
void note (Shape& s, float x, float y, bool flag)
{
    Shape head;
    head.ellipse (x - 7, y - 5, 14, 10);
    s.add (transformedPath (head.path, juce::AffineTransform::rotation (-0.4f, x, y)));
    s.rect (x + 4.5f, y - 34, 3.5f, 34, 1);
    if (flag)
    {
        Path f;
        f.startNewSubPath (x + 8, y - 34);
        f.cubicTo (x + 10, y - 24, x + 20, y - 22, x + 16, y - 10);
        s.stroke (f, 4);
    }
}

Shape trackGlyph (const juce::String& name)
{
    Shape s;
    // All digits of the name, wherever they stand, are joined into one number. It decides the
    // variant, so two icons of the same word differ by their numbers alone.
    const auto digits = name.retainCharacters ("0123456789");
    const juce::uint32 number = (juce::uint32) digits.getLargeIntValue();
    // Most variants go by this remainder: for example v % 2 picks one of two forms, and v * 0.2f
    // turns a part a little.
    const int v = (int) (number % 7);
    auto has = [&] (const char* k) { return name.contains (k); };
    // The word between the first "noun" and the digits at the end. Without "noun" it is empty, and
    // only the tests on the whole name can still match. Unlike in interfaceGlyph, capitals count
    // here.
    auto word = name.fromFirstOccurrenceOf ("noun", false, false).trimCharactersAtEnd ("0123456789");

    if (has ("microphone") || word == "voicesynthesizer")
    {
        microphone (s, v);
        if (word == "voicesynthesizer")
            for (int i = 0; i < 2; ++i)
                s.arc (32, 16, 20.0f + 6.0f * (float) i, pi * 0.3f, pi * 0.7f, 3);
    }
    else if (word == "amplifier" || word == "woofer")
    {
        // Cabinet and large cone are the same for both words; the amplifier adds a row of knobs,
        // the woofer a small second cone.
        s.rect (8, 6, 48, 52, 5);
        s.circle (32, 36, 16, true);
        s.circle (32, 36, 7);
        if (word == "amplifier")
            for (int i = 0; i < 4; ++i)
                s.circle (16 + 10.5f * (float) i, 13, 2.5f, true);
        else
            s.circle (32, 14, 4, true);
    }
    else if (has ("cable"))
    {
        // The cable is stroked first and the plug set on its upper end. The coordinates meet at
        // (40, 20), inside the plug, so no seam shows.
        Path c;
        c.startNewSubPath (40, 20);
        c.cubicTo (56, 36, 8, 34, 20, 58);
        s.stroke (c, 4);
        s.rect (34, 4, 12, 18, 3);
        s.rect (38, 0, 4, 6, 1);
    }
    else if (word == "banjo")
    {
        s.circle (24, 42, 17);
        s.circle (24, 42, 13, true);
        s.circle (24, 42, 10);
        s.line (30, 34, 54, 6, 5);
        s.rect (50, 2, 10, 10, 3);
    }
    else if (word == "guitar" || word == "bass" || word == "rock")
        guitar (s, word == "bass" ? 0.9f : 1.0f, word != "guitar" || v % 2 == 1);
    else if (word == "oud")
    {
        s.ellipse (8, 24, 36, 36);
        s.circle (26, 42, 5, true);
        s.line (36, 30, 52, 10, 5);
        s.polyline ({ { 52, 10 }, { 58, 14 } }, 6);
    }
    else if (word == "cello" || word == "doublebass")
    {
        s.ellipse (18, 22, 28, 20);
        s.ellipse (16, 36, 32, 22);
        s.rect (30, 2, 4, 24, 1);
        s.rect (27, 0, 10, 6, 2);
        s.line (32, 56, 32, 63, 3);
        s.rect (24, 38, 2, 10, 1, true);
        s.rect (38, 38, 2, 10, 1, true);
    }
    else if (word == "bassclef")
    {
        Path c;
        c.startNewSubPath (12, 22);
        c.cubicTo (14, 8, 44, 6, 44, 26);
        c.cubicTo (44, 42, 28, 52, 12, 58);
        s.stroke (c, 6);
        s.circle (16, 22, 6);
        s.circle (54, 18, 4);
        s.circle (54, 34, 4);
    }
    else if (word == "trebleclef")
    {
        Path c;
        c.startNewSubPath (34, 62);
        c.lineTo (30, 6);
        c.cubicTo (40, 8, 42, 22, 28, 30);
        c.cubicTo (14, 40, 20, 54, 32, 54);
        c.cubicTo (46, 54, 46, 38, 32, 38);
        c.cubicTo (24, 38, 24, 46, 30, 46);
        s.stroke (c, 4.5f);
    }
    else if (word == "ghostnote")
    {
        note (s, 30, 50, false);
        s.arc (30, 40, 22, pi * 1.2f, pi * 1.8f, 3);
        s.arc (30, 40, 22, pi * 0.2f, pi * 0.8f, 3);
    }
    else if (word == "bassdrum" || word == "kickdrum")
    {
        s.circle (32, 30, 24);
        s.circle (32, 30, 19, true);
        // The disc in the middle has one of two sizes, by the variant.
        s.circle (32, 30, v % 2 == 0 ? 12.0f : 8.0f);
        s.polyline ({ { 14, 62 }, { 20, 48 } }, 4);
        s.polyline ({ { 50, 62 }, { 44, 48 } }, 4);
    }
    else if (word == "cabasa")
    {
        s.ellipse (12, 10, 40, 26);
        // Holes alternate 4 above and below the middle line, which suggests the beads.
        for (int i = 0; i < 6; ++i)
            s.circle (18 + 5.6f * (float) i, 23 + ((i % 2) ? 4.0f : -4.0f), 2.2f, true);
        s.rect (28, 34, 8, 28, 3);
    }
    else if (word == "cajon")
    {
        s.poly ({ { 14, 6 }, { 50, 6 }, { 54, 58 }, { 10, 58 } });
        s.circle (32, 24, 8, true);
    }
    else if (has ("cassette") || has ("casettetape"))
    {
        s.rect (4, 12, 56, 40, 4);
        s.circle (20, 30, 6, true);
        s.circle (44, 30, 6, true);
        s.poly ({ { 16, 52 }, { 20, 42 }, { 44, 42 }, { 48, 52 } }, true);
        if (v % 2 == 0)
            s.rect (26, 27, 12, 6, 1, true);
    }
    else if (word == "castanets")
    {
        s.ellipse (6, 14, 36, 30);
        s.ellipse (22, 22, 36, 30);
        s.ellipse (28, 30, 24, 14, true);
    }
    else if (word == "character" || word == "robot")
    {
        s.rect (14, 12, 36, 30, 6);
        s.circle (24, 26, 4, true);
        s.circle (40, 26, 4, true);
        s.rect (24, 34, 16, 3, 1.5f, true);
        s.line (32, 4, 32, 12, 3);
        s.circle (32, 4, 3);
        s.rect (20, 44, 24, 14, 3);
        if (word == "robot")
        {
            // The robot is the character with arms; everything above is common.
            s.rect (8, 44, 8, 12, 3);
            s.rect (48, 44, 8, 12, 3);
        }
    }
    else if (has ("spaceinvader") || word == "platformer" || word == "game")
        pixelSprite (s, number, word != "platformer");
    else if (word == "clap" || has ("snap"))
    {
        s.rect (16, 24, 28, 32, 10);
        for (int i = 0; i < 4; ++i)
            s.rect (16 + 7.2f * (float) i, 8 + (float) (i % 2) * 3, 6, 22, 3);
        s.rect (40, 30, 16, 7, 3.5f);
        for (int i = 0; i < 3; ++i)
            s.line (8.0f - (float) i * 2, 10 + 8 * (float) i, 2.0f - (float) i * 2 + 4, 8 + 8 * (float) i, 2.5f);
    }
    else if (word == "controller")
    {
        Path p;
        p.addRoundedRectangle (6, 20, 52, 26, 12);
        s.add (p);
        s.ellipse (4, 30, 18, 24);
        s.ellipse (42, 30, 18, 24);
        plusSign (s, 19, 33, 5, 3, true);
        s.circle (44, 30, 2.6f, true);
        s.circle (50, 36, 2.6f, true);
    }
    else if (word == "cymbal" || word == "cymbals" || word == "smallcymbal")
    {
        cymbal (s, word == "cymbals" ? 30.0f : 20.0f, word == "smallcymbal" ? 34.0f : 52.0f, true);
        if (word == "cymbals")
            cymbal (s, 14, 40, false);
    }
    else if (word == "hihat" || word == "hihatcymbal")
    {
        cymbal (s, 16, 46, true);
        cymbal (s, 24, 46, false);
    }
    else if (word == "gong")
    {
        s.polyline ({ { 6, 62 }, { 6, 6 }, { 58, 6 }, { 58, 62 } }, 4);
        s.line (32, 6, 32, 14, 2);
        s.circle (32, 34, v % 2 ? 18.0f : 20.0f);
        s.circle (32, 34, 6, true);
    }
    else if (word == "doublebells")
    {
        for (int i = 0; i < 2; ++i)
        {
            const float x = 20 + 24 * (float) i;
            // Wider at the foot than at the top, and the circle below rounds the crown off.
            s.poly ({ { x - 6, 12 }, { x + 6, 12 }, { x + 12, 46 }, { x - 12, 46 } });
            s.circle (x, 12, 6);
        }
        s.rect (14, 50, 36, 5, 2.5f);
    }
    else if (has ("drumstick"))
    {
        s.line (8, 56, 54, 8, 4.5f);
        s.line (10, 8, 56, 56, 4.5f);
        s.circle (54, 8, 4);
        s.circle (56, 56, 4);
    }
    else if (word == "drums")
    {
        drumBody (s, 4, 26, 30, 32, 3);
        drumBody (s, 34, 34, 26, 24, 2);
        cymbal (s, 14, 24, false);
    }
    else if (word == "snare")
    {
        drumBody (s, 8, 30, 48, 22, 4);
        s.line (10, 4, 30, 28, 3.5f);
        s.line (54, 4, 34, 28, 3.5f);
    }
    else if (word == "timpani")
    {
        s.ellipse (6, 10, 52, 14);
        Path bowl;
        bowl.startNewSubPath (6, 17);
        bowl.cubicTo (8, 50, 56, 50, 58, 17);
        bowl.closeSubPath();
        s.add (bowl);
        s.polyline ({ { 16, 62 }, { 22, 42 } }, 3);
        s.polyline ({ { 48, 62 }, { 42, 42 } }, 3);
    }
    else if (word == "djembe" || word == "djembedrum" || word == "conga")
    {
        s.ellipse (14, 4, 36, 10);
        Path p;
        // Both shells hang from the same rim, from x = 14 to 50. The conga swells and tapers to
        // its foot, while the other narrows to a waist and flares out again.
        if (word == "conga")
        {
            p.startNewSubPath (14, 9);
            p.cubicTo (10, 30, 18, 50, 20, 60);
            p.lineTo (44, 60);
            p.cubicTo (46, 50, 54, 30, 50, 9);
        }
        else
        {
            p.startNewSubPath (14, 9);
            p.cubicTo (18, 36, 26, 34, 24, 44);
            p.lineTo (18, 60);
            p.lineTo (46, 60);
            p.lineTo (40, 44);
            p.cubicTo (38, 34, 46, 36, 50, 9);
        }
        p.closeSubPath();
        s.add (p);
        s.ellipse (18, 6, 28, 5, true);
        // Cut out as a zigzag over the shell, for the lacing.
        s.polyline ({ { 20, 16 }, { 32, 30 }, { 44, 16 } }, 2, true);
    }
    else if (word == "tabla" || word == "rebana")
    {
        if (word == "tabla")
        {
            drumBody (s, 4, 26, 26, 32, 0);
            s.ellipse (32, 30, 28, 28);
            s.ellipse (38, 32, 16, 6, true);
        }
        else
        {
            s.circle (32, 32, 26);
            s.circle (32, 32, 21, true);
            s.circle (32, 32, 17);
        }
    }
    else if (word == "drum" || has ("percussion"))
    {
        // The number sets width and height separately, so icons that share a width can still
        // differ in height. Number 7 gives 30 + 2 * 5 = 40 wide and 26 + 1 * 8 = 34 high.
        const float w = 30.0f + (float) (number % 5) * 5.0f, h = 26.0f + (float) (number % 3) * 8.0f;
        // Centred across, with the foot always at y = 54. The variant adds up to two lugs to the
        // first two.
        drumBody (s, 32 - w * 0.5f, 60 - h - 6, w, h, 2 + v % 3);
        // Even numbers also get a pair of sticks.
        if (number % 2 == 0)
        {
            s.line (10, 6, 28, 26, 3.5f);
            s.line (54, 6, 36, 26, 3.5f);
        }
    }
    else if (word == "effects" || has ("pedal"))
    {
        // Only "guitarpedals" shows two. Their boxes are narrower, 26 instead of 36, and
        // everything on them is placed by shares of the width.
        const int count = word == "guitarpedals" ? 2 : 1;
        for (int i = 0; i < count; ++i)
        {
            const float x = count == 1 ? 14.0f : 4.0f + 30.0f * (float) i, w = count == 1 ? 36.0f : 26.0f;
            s.rect (x, 6, w, 52, 5);
            s.circle (x + w * 0.3f, 16, 3.5f, true);
            s.circle (x + w * 0.7f, 16, 3.5f, true);
            s.rect (x + w * 0.2f, 34, w * 0.6f, 16, 3, true);
        }
        if (word == "effects")
            star (s, 54, 8, 8, 3, 4);
    }
    else if (word == "electronicdrumpad")
    {
        s.rect (4, 4, 56, 56, 6);
        for (int i = 0; i < 9; ++i)
            s.rect (9 + 16 * (float) (i % 3), 9 + 16 * (float) (i / 3), 14, 14, 3, true);
    }
    else if (word == "guitarpick")
    {
        Path p;
        p.startNewSubPath (32, 60);
        p.cubicTo (10, 40, 2, 8, 32, 6);
        p.cubicTo (62, 8, 54, 40, 32, 60);
        p.closeSubPath();
        s.add (p);
    }
    else if (word == "hammer")
    {
        s.rect (8, 8, 34, 14, 3);
        s.line (25, 22, 44, 58, 7);
    }
    else if (word == "headphones" || word == "headset")
    {
        s.arc (32, 34, 22, -pi * 0.5f, pi * 0.5f, 5);
        s.rect (6, 32, 12, 24, 5);
        s.rect (46, 32, 12, 24, 5);
        if (word == "headset")
        {
            Path b;
            b.startNewSubPath (12, 54);
            b.quadraticTo (14, 62, 30, 60);
            s.stroke (b, 3);
            s.circle (32, 60, 3.5f);
        }
    }
    else if (word == "interference" || word == "noisewaves")
    {
        // Seeded with the icon's number. The three rows share one generator, so each row gets
        // other bumps, yet the same ones in every run.
        juce::Random r ((juce::int64) number);
        for (int row = 0; row < 3; ++row)
        {
            Path p;
            for (int i = 0; i <= 12; ++i)
            {
                // Thirteen points across, each moved up or down by at most 6, while the rows lie
                // 16 apart.
                const P pt (6 + 52.0f * (float) i / 12.0f, 16 + 16 * (float) row + (r.nextFloat() - 0.5f) * 12);
                if (i == 0)
                    p.startNewSubPath (pt);
                else
                    p.lineTo (pt);
            }
            s.stroke (p, 3.5f);
        }
    }
    else if (word == "keyboard" || word == "piano" || word == "midikeyboard" || word == "synthesizer")
    {
        // Everything but the piano has a control panel above the keys, so its keys start lower and
        // are shorter.
        const bool panel = word != "piano";
        if (panel)
        {
            s.rect (2, 12, 60, 16, 3);
            s.circle (12, 20, 3, true);
            s.circle (22, 20, 3, true);
            if (word == "synthesizer")
                s.rect (30, 17, 24, 6, 1, true);
        }
        keyboardKeys (s, 2, panel ? 30.0f : 14.0f, 60, panel ? 24.0f : 38.0f, word == "piano" ? 8 : 9);
    }
    else if (word == "mbira")
    {
        s.rect (8, 24, 48, 36, 6);
        for (int i = 0; i < 7; ++i)
        {
            // Longest in the middle and shorter by 5 per step outwards: 22 at i = 3, 7 at both
            // ends. The added 12 in the next line makes all tines end at y = 46.
            const float len = 22.0f - std::abs ((float) i - 3.0f) * 5.0f;
            s.rect (12 + 6 * (float) i, 34 - len, 4, len + 12, 2);
        }
        s.circle (32, 48, 5, true);
    }
    else if (word == "midi")
        midiSocket (s, 32, 32, 26);
    else if (word == "mushroom")
    {
        Path cap;
        // The upper half of an ellipse. The stem starts above its flat edge at y = 28, so the two
        // join without a gap.
        cap.addPieSegment (4, 6, 56, 44, -pi * 0.5f, pi * 0.5f, 0);
        s.add (cap);
        s.rect (24, 28, 16, 30, 5);
        s.circle (20, 18, 4, true);
        s.circle (40, 14, 3, true);
    }
    else if (word == "music" || word == "musicnote" || word == "musical")
    {
        // True for v = 0, 3 and 6, which get a single note with a flag. The others get two notes
        // under a beam.
        if (v % 3 == 0)
            note (s, 26, 52, true);
        else
        {
            note (s, 16, 54, false);
            note (s, 44, 46, false);
            // The beam follows from note: stems start 4.5 right of the head, are 3.5 wide and 34
            // high, so the tops are at (20.5, 20) and (52, 12). Moving a note means moving these
            // corners.
            s.poly ({ { 20.5f, 20 }, { 52, 12 }, { 52, 19 }, { 20.5f, 27 } });
        }
    }
    else if (word == "musicproduction")
    {
        for (int i = 0; i < 4; ++i)
        {
            const float x = 10 + 14.5f * (float) i;
            s.rect (x - 1.5f, 6, 3, 52, 1.5f);
            // Sets the knobs at y = 14, 27, 40 and 23, an uneven row without a table.
            s.rect (x - 6, 14 + (float) ((i * 13) % 30), 12, 8, 2);
        }
    }
    else if (word == "musicsoundwaveline" || word == "soundwave" || word == "soundwaves" || word == "waveform"
             || word == "wave" || word == "waves" || word == "sound")
    {
        // The words overlap in meaning, so the number chooses among four pictures, with
        // exceptions: "waves" always gets three lines, "waveform" always gets bars, and "wave"
        // gets three lines unless the style is 1.
        const int style = (int) (number % 4);
        if (word == "waves" || (word == "wave" && style != 1))
            for (int i = 0; i < 3; ++i)
                sineLine (s, 6, 58, 16 + 16 * (float) i, 6, 1.5f, 4);
        else if (style == 0 || word == "waveform")
            waveBars (s, 4, 60, 32, 24, 9 + v % 3, (float) v * 0.7f);
        else if (style == 1)
            sineLine (s, 4, 60, 32, 20, 1.0f + (float) (v % 3) * 0.5f, 5);
        else if (style == 2)
        {
            s.circle (14, 32, 8);
            for (int i = 0; i < 3; ++i)
                s.arc (14, 32, 16.0f + 10.0f * (float) i, pi * 0.25f, pi * 0.75f, 4);
        }
        else
        {
            Path p;
            p.startNewSubPath (4, 32);
            // Odd points go up and even ones down, by a height from 4 to 20 that the remainders
            // vary: the first lies at y = 20, the second at y = 40.
            for (int i = 1; i <= 12; ++i)
                p.lineTo (4 + 56.0f * (float) i / 12.0f,
                          i % 2 ? 32.0f - 20.0f * (float) ((i * 7) % 5 + 1) / 5.0f
                                : 32.0f + 20.0f * (float) ((i * 3) % 5 + 1) / 5.0f);
            s.stroke (p, 4);
        }
    }
    else if (word == "musicalbow")
    {
        // The centre lies far to the right, so only the left side of a large circle is drawn,
        // around 9 o'clock. The upright line beside it is the string.
        s.arc (60, 32, 50, -pi * 0.78f, -pi * 0.22f, 5);
        s.line (24, 2, 24, 62, 2);
    }
    else if (word == "spark")
        star (s, 32, 32, 28, 9, 8);
    else if (word == "tambourine")
    {
        s.ring (32, 32, 22, 7);
        for (int i = 0; i < 6; ++i)
        {
            // Six places around the ring, all turned by the variant times 0.2 radians.
            const float a = (float) i / 6.0f * 2 * pi + (float) v * 0.2f;
            s.ellipse (32 + 22 * std::sin (a) - 5, 32 - 22 * std::cos (a) - 3, 10, 6, true);
        }
    }
    else if (word == "thunder")
        s.poly ({ { 38, 2 }, { 14, 36 }, { 30, 36 }, { 24, 62 }, { 50, 26 }, { 34, 26 } });
    else if (word == "tringle")
    {
        // Left open between the last point and the first, as the real instrument is.
        s.polyline ({ { 30, 4 }, { 56, 54 }, { 6, 54 }, { 26, 14 } }, 5);
        s.line (44, 20, 58, 6, 3);
    }
    else if (word == "tuningfork")
    {
        s.polyline ({ { 22, 4 }, { 22, 30 } }, 5);
        s.polyline ({ { 42, 4 }, { 42, 30 } }, 5);
        s.arc (32, 30, 10, pi * 0.5f, pi * 1.5f, 5);
        s.line (32, 40, 32, 60, 5);
        if (v % 2)
            for (int i = 0; i < 2; ++i)
                s.arc (32, 16, 22.0f + 6.0f * (float) i, pi * 0.35f, pi * 0.65f, 2.5f);
    }
    else if (word == "vinyl")
    {
        s.circle (32, 32, 28);
        // Two or three grooves with radii 22, 18 and 14.
        for (int i = 0; i < 2 + v % 2; ++i)
        {
            Path g;
            g.addEllipse (32 - 22.0f + 4.0f * (float) i, 32 - 22.0f + 4.0f * (float) i, 44.0f - 8.0f * (float) i,
                          44.0f - 8.0f * (float) i);
            // The stroke is a ring with an outline and an inner edge. As a hole both are flipped,
            // so only the thin band between them is cut and the disc inside it stays.
            s.stroke (g, 1.2f, true);
        }
        s.circle (32, 32, 3, true);
    }
    else if (word == "xylophone")
    {
        for (int i = 0; i < 6; ++i)
            s.rect (6 + 9 * (float) i, 10 + 3 * (float) i, 7, 44 - 6 * (float) i, 2);
        s.line (40, 8, 60, 28, 3);
        s.circle (60, 28, 4);
    }
    else
    {
        // As for the interface, an unknown word gives a disc and a message, not a failed run.
        std::fprintf (stderr, "no track icon for %s\n", name.toRawUTF8());
        s.circle (32, 32, 24);
    }
    return s;
}

//==============================================================================
// Writing files.

juce::String num (float v)
{
    // Two decimals are plenty on a 64 unit canvas and keep the files small and steady.
    auto s = juce::String (std::round (v * 100.0f) / 100.0f, 2);
    // Strips zeros only while a point is left: "1.50" becomes "1.5" and "100.00" becomes "100",
    // which then stops because its zeros belong to the number.
    while (s.containsChar ('.') && (s.endsWithChar ('0') || s.endsWithChar ('.')))
        s = s.dropLastCharacters (1);
    // A tiny negative value rounds to "-0", which would be the same place written in another way.
    return s == "-0" ? "0" : s;
}

// Writes the path with absolute commands, one letter per element. The letter also separates the
// numbers of neighbouring elements, so no blank is needed between them.
juce::String svgPathData (const Path& path)
{
    juce::String d;
    Path::Iterator it (path);
    while (it.next())
    {
        switch (it.elementType)
        {
            case Path::Iterator::startNewSubPath: d << "M" << num (it.x1) << " " << num (it.y1); break;
            case Path::Iterator::lineTo: d << "L" << num (it.x1) << " " << num (it.y1); break;
            case Path::Iterator::quadraticTo:
                d << "Q" << num (it.x1) << " " << num (it.y1) << " " << num (it.x2) << " " << num (it.y2);
                break;
            case Path::Iterator::cubicTo:
                d << "C" << num (it.x1) << " " << num (it.y1) << " " << num (it.x2) << " " << num (it.y2) << " "
                  << num (it.x3) << " " << num (it.y3);
                break;
            case Path::Iterator::closePath: d << "Z"; break;
        }
    }
    return d;
}

bool writeText (const juce::File& file, const juce::String& text)
{
    // The folder is made on demand, so the order in which files are written does not matter.
    if (! file.getParentDirectory().createDirectory())
        return false;
    // Plain UTF-8 without a byte order mark and with "\n" on every platform, so the bytes do not
    // depend on where the tool runs.
    return file.replaceWithText (text, false, false, "\n");
}

// With keepCanvas an unfilled frame spans the whole canvas: a drawable is placed by
// the bounds of what it holds, so only then does the glyph keep its margins.
bool writeSvg (const juce::File& file, const Path& path, Colour colour, float w = 64, float h = 64,
               bool keepCanvas = false)
{
    juce::String svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num (w) << "\" height=\"" << num (h)
        << "\" viewBox=\"0 0 " << num (w) << " " << num (h) << "\">\n";
    if (keepCanvas)
        svg << "<path fill=\"none\" d=\"M0 0L" << num (w) << " 0L" << num (w) << " " << num (h) << "L0 " << num (h)
            << "Z\"/>\n";
    // No fill rule is given: SVG's default is the non-zero rule, which the turning directions from
    // Shape::add are made for. The colour goes in without its alpha, which gets an attribute of
    // its own when it matters.
    svg << "<path fill=\"#" << colour.toDisplayString (false).toLowerCase() << "\"";
    if (! colour.isOpaque())
        svg << " fill-opacity=\"" << num (colour.getFloatAlpha()) << "\"";
    svg << " d=\"" << svgPathData (path) << "\"/>\n</svg>\n";
    return writeText (file, svg);
}

bool writePng (const juce::File& file, const juce::Image& image)
{
    if (! file.getParentDirectory().createDirectory())
        return false;
    // Encoded in memory first, so a failed encoding does not leave half a file behind.
    juce::MemoryOutputStream out;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, out))
        return false;
    return file.replaceWithData (out.getData(), out.getDataSize());
}

// A genre's name as the program spells it, from the key of its picture (the
// name without blanks, hyphens and ampersands).
juce::String genreLabel (const juce::String& key)
{
    // Strips each name the same way the key was made and compares. A key that matches none is
    // returned as it is and then appears on the picture.
    for (const auto& n : genreNames)
        if (n.removeCharacters (" -&") == key)
            return n;
    return key;
}

// A genre picture: a two-colour gradient with a pattern chosen by the name.
juce::Image genreTile (const juce::String& name)
{
    // The hash of the name seeds the generator and also picks the pattern. All randomness comes
    // from this one generator, so moving a draw changes the look of the pictures.
    const auto h = (juce::uint32) name.hashCode();
    juce::Random r ((juce::int64) h);
    const float hue = r.nextFloat();
    const Colour a = Colour::fromHSV (hue, 0.55f, 0.62f, 1.0f);
    // The second colour lies a little further round the colour circle and is darker. fmod wraps
    // the hue: 0.95 + 0.12 becomes 0.07.
    const Colour b = Colour::fromHSV (std::fmod (hue + 0.12f, 1.0f), 0.6f, 0.32f, 1.0f);
    juce::Image img (juce::Image::RGB, 240, 160, true);
    juce::Graphics g (img);
    g.setGradientFill (juce::ColourGradient (a, 0, 0, b, 240, 160, false));
    g.fillAll();
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    switch (h % 4)
    {
        case 0:
            // Rings around a point in the lower right, with diameters from 28 to 196 in steps of
            // 28.
            for (int i = 0; i < 7; ++i)
                g.drawEllipse (juce::Rectangle<float> (2.0f * (float) (i + 1) * 14, 2.0f * (float) (i + 1) * 14)
                                   .withCentre ({ 180, 120 }),
                               5.0f);
            break;
        case 1:
            // Begins left of the picture and runs past its right edge, because each stripe is
            // tilted about its own top-left x at mid-height and would otherwise leave corners
            // bare.
            for (int i = -8; i < 20; ++i)
            {
                Path stripe;
                stripe.addRectangle ((float) i * 18, -60, 8, 280);
                g.fillPath (stripe, juce::AffineTransform::rotation (0.5f, (float) i * 18, 80));
            }
            break;
        case 2:
            for (int i = 0; i < 14; ++i)
            {
                const float x = r.nextFloat() * 240, y = r.nextFloat() * 160, s = 10 + r.nextFloat() * 40;
                Path t;
                t.addTriangle (x, y - s, x + s, y + s * 0.8f, x - s, y + s * 0.8f);
                g.fillPath (t);
            }
            break;
        default:
            for (int i = 0; i < 24; ++i)
            {
                // Bars stand on y = 150 and are 20 to 120 high.
                const float x = 10 + (float) i * 10, hh = 20 + r.nextFloat() * 100;
                g.fillRoundedRectangle (x, 150 - hh, 6, hh, 3);
            }
            break;
    }
    // The name as the program spells it, inside the square the genre panel shows
    // (the left 160 x 160): one line, or two split at a space when one line would
    // have to be much smaller; never cut.
    const auto label = genreLabel (name);
    const juce::Rectangle<float> box (14.0f, 14.0f, 132.0f, 132.0f);
    const juce::Font base = juce::Font (boldTypeface).withHeight (26.0f);
    auto fitted = [&] (const juce::StringArray& lines) {
        float height = base.getHeight();
        for (const auto& line : lines)
            height = juce::jmin (
                height, base.getHeight() * box.getWidth() / juce::jmax (1.0f, base.getStringWidthFloat (line)));
        return base.withHeight (std::floor (height));
    };
    juce::StringArray lines { label };
    auto font = fitted (lines);
    if (font.getHeight() < 22.0f && label.containsChar (' '))
    {
        // The space nearest the middle.
        int split = -1;
        // On a tie the earlier space wins. "Drum And Bass" has spaces at 4 and 8, both 2 from the
        // middle at 6, and is split after "Drum".
        for (int i = 0; i < label.length(); ++i)
            if (label[i] == ' '
                && (split < 0 || std::abs (i - label.length() / 2) < std::abs (split - label.length() / 2)))
                split = i;
        // Leaves the space itself out. split is set by now, since the label was found to contain
        // one.
        const juce::StringArray two { label.substring (0, split), label.substring (split + 1) };
        // Two lines are taken only if they allow larger letters; a long word that fills a line by
        // itself would gain nothing.
        if (const auto twoFont = fitted (two); twoFont.getHeight() > font.getHeight())
        {
            lines = two;
            font = twoFont;
        }
    }
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.setFont (font);
    float y = box.getY();
    for (const auto& line : lines)
    {
        // The strip is a little taller than the font, and false keeps JUCE from putting dots in
        // place of text that does not fit.
        g.drawText (line, box.withY (y).withHeight (font.getHeight() * 1.2f), juce::Justification::topLeft, false);
        y += font.getHeight() * 1.1f;
    }
    return img;
}

juce::Image draftPicture()
{
    juce::Image img (juce::Image::RGB, 480, 300, true);
    juce::Graphics g (img);
    g.setGradientFill (juce::ColourGradient (Colour (0xff5a5c7c), 0, 0, Colour (0xff252533), 0, 300, false));
    g.fillAll();
    g.setColour (Colour (0xffff6e81));
    // Sixteen bars starting at y = 190 and reaching down, with heights that repeat 19, 61, 47, 33.
    for (int i = 0; i < 16; ++i)
        g.fillRoundedRectangle (40.0f + 25.0f * (float) i, 190, 19, 19 + (float) ((i * 7) % 4) * 14, 4);
    g.setColour (Colour (0xffebebeb));
    g.setFont (juce::Font (boldTypeface).withHeight (54.0f));
    g.drawText ("TAMBORIX 4", 0, 70, 480, 70, juce::Justification::centred);
    return img;
}

// A logo: the words as outlines on a canvas of their own size.
bool writeLogo (const juce::File& file, const juce::String& text, bool bar)
{
    // The canvas is fitted to the text: the outline moves to (4, 4) and the size adds 8, which
    // leaves a margin of 4 all round.
    auto p = textPath (text, 40);
    auto b = p.getBounds();
    p.applyTransform (juce::AffineTransform::translation (4 - b.getX(), 4 - b.getY()));
    float w = b.getWidth() + 8, h = b.getHeight() + 8;
    Shape s;
    s.add (p);
    if (bar)
    {
        // The bar lies 2 below the old canvas edge and is 5 high; with 4 for the margin that makes
        // the 11 added to h.
        s.rect (4, h + 2, b.getWidth(), 5, 2.5f);
        h += 11;
    }
    return writeSvg (file, s.path, Colour (0xffebebeb), w, h);
}

//==============================================================================
// The phrase list: 5000 distinct pairs of an adjective and a noun.

const char* const adjectives[] = {
    "abrupt", "agile",  "amber",  "ancient",  "arctic",    "autumn",  "bashful", "bitter",   "blazing", "bold",
    "brave",  "breezy", "bright", "brisk",    "bronze",    "bubbly",  "calm",    "candid",   "chilly",  "clever",
    "cloudy", "cobalt", "cosmic", "crimson",  "crisp",     "curious", "daring",  "dawn",     "dizzy",   "dreamy",
    "dusty",  "eager",  "early",  "electric", "elegant",   "emerald", "fancy",   "fearless", "fierce",  "flying",
    "foggy",  "frosty", "fuzzy",  "gentle",   "giddy",     "gilded",  "glassy",  "golden",   "grand",   "happy",
    "hazy",   "hidden", "hollow", "humble",   "icy",       "idle",    "indigo",  "jolly",    "jumpy",   "keen",
    "kind",   "lazy",   "little", "lively",   "lone",      "lucky",   "lunar",   "magic",    "mellow",  "mighty",
    "misty",  "modern", "molten", "mossy",    "muddy",     "narrow",  "neon",    "nimble",   "noble",   "odd",
    "olive",  "orange", "pale",   "patient",  "plucky",    "polar",   "proud",   "purple",   "quick",   "quiet",
    "rapid",  "rusty",  "salty",  "scarlet",  "secret",    "shady",   "shiny",   "silent",   "silver",  "sleepy",
    "slow",   "smoky",  "snowy",  "solar",    "sonic",     "spicy",   "steady",  "stormy",   "sunny",   "swift",
    "tender", "tiny",   "velvet", "vivid",    "wandering", "warm",    "wild",    "windy",    "wise",    "witty",
    "young",  "zesty",
};

// No word may appear twice in either list, or the pairs would no longer be distinct. The two
// lengths multiplied must stay at 5000 or more, because phraseList takes that many without
// checking.
const char* const nouns[] = {
    "anchor",  "antelope", "apple",   "arrow",   "badger",  "banjo",   "beacon",  "beetle",  "bison",    "blossom",
    "boulder", "breeze",   "bridge",  "canyon",  "cactus",  "castle",  "cedar",   "cheetah", "cherry",   "cinder",
    "citadel", "comet",    "compass", "coral",   "cricket", "crow",    "dagger",  "delta",   "desert",   "dolphin",
    "dragon",  "drum",     "eagle",   "ember",   "falcon",  "feather", "fern",    "fiddle",  "finch",    "flame",
    "forest",  "fox",      "galaxy",  "garden",  "geyser",  "glacier", "gorilla", "harbor",  "hawk",     "heron",
    "horizon", "island",   "jaguar",  "jungle",  "kettle",  "koala",   "lagoon",  "lantern", "lemur",    "lion",
    "lotus",   "magnet",   "maple",   "meadow",  "meteor",  "mirror",  "monkey",  "moon",    "mountain", "nebula",
    "needle",  "oasis",    "ocean",   "orchid",  "otter",   "owl",     "panda",   "panther", "parrot",   "pebble",
    "pepper",  "phoenix",  "piano",   "pine",    "planet",  "pony",    "prism",   "puma",    "quartz",   "rabbit",
    "raven",   "reef",     "river",   "rocket",  "saddle",  "salmon",  "shadow",  "shark",   "signal",   "spark",
    "sparrow", "spider",   "storm",   "summit",  "temple",  "thunder", "tiger",   "timber",  "tulip",    "tundra",
    "turtle",  "valley",   "violin",  "volcano", "walrus",  "whale",   "willow",  "wolf",    "zebra",
};

juce::String phraseList()
{
    // Builds every pair first and shuffles the whole list, which rules out repeats without a
    // search. Pairs come from all over both lists although only about a third are used.
    std::vector<juce::String> all;
    for (auto* a : adjectives)
        for (auto* n : nouns)
            all.push_back (juce::String (a) + " " + n);
    // A fixed seed gives the same order in each run. Any word added or moved above changes the
    // whole selection.
    juce::Random r (4242);
    // Swaps each place, from the end down, with a random one at or before it. i + 1 is needed
    // because nextInt leaves out its limit, and a phrase must be able to stay where it is.
    for (int i = (int) all.size() - 1; i > 0; --i)
        std::swap (all[(size_t) i], all[(size_t) r.nextInt (i + 1)]);
    juce::StringArray lines;
    for (int i = 0; i < 5000; ++i)
        lines.add (all[(size_t) i]);
    // Windows line ends between the phrases and none after the last.
    return lines.joinIntoString ("\r\n");
}

int run (const juce::File& root, const juce::File& typefaceFile)
{
    juce::MemoryBlock data;
    if (! typefaceFile.loadFileAsData (data))
    {
        std::fprintf (stderr, "cannot read %s\n", typefaceFile.getFullPathName().toRawUTF8());
        return 1;
    }
    // Has to come before any drawing: letters on icons, logos and genre pictures all read this
    // typeface.
    boldTypeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

    int failures = 0;
    // Counts a failed file and goes on, so one run reports them all and the exit code tells at the
    // end.
    auto check = [&] (bool ok, const juce::File& f) {
        if (! ok)
        {
            std::fprintf (stderr, "cannot write %s\n", f.getFullPathName().toRawUTF8());
            ++failures;
        }
    };

    const auto interfaceDir = root.getChildFile ("images/interface");
    const auto trackDir = root.getChildFile ("images/tracks");
    const auto genreDir = root.getChildFile ("images/genres");
    // Emptied first so that a picture whose name has been dropped does not stay behind. Anything
    // else kept in these three folders goes as well.
    for (auto* dir : { &interfaceDir, &trackDir, &genreDir })
    {
        dir->deleteRecursively();
        dir->createDirectory();
    }

    for (auto* cname : interfaceImageNames)
    {
        const juce::String name (cname);
        // The only interface picture that is not an SVG, so it leaves the loop before the .svg
        // name is formed.
        if (name == "tx4draft")
        {
            const auto f = interfaceDir.getChildFile (name + ".png");
            check (writePng (f, draftPicture()), f);
            continue;
        }
        const auto f = interfaceDir.getChildFile (name + ".svg");
        if (name == "BrindlewoodLogoInfo")
            check (writeLogo (f, "BRINDLEWOOD", false), f);
        else if (name == "TamborixLogo3Ok")
            check (writeLogo (f, "TAMBORIX 4", true), f);
        else if (name.startsWith ("complexity_slider_background"))
        {
            // A wedge growing from left to right, as wide as the slider.
            Shape s;
            // Runs clockwise from the lower left, with rounded corners at the right. It fits the
            // 242 x 26 canvas given below, which replaces the usual 64 x 64.
            Path p;
            p.startNewSubPath (4, 20);
            p.lineTo (236, 2);
            p.quadraticTo (240, 2, 240, 6);
            p.lineTo (240, 20);
            p.quadraticTo (240, 24, 236, 24);
            p.lineTo (4, 24);
            p.quadraticTo (2, 24, 2, 22);
            p.closeSubPath();
            s.add (p);
            check (writeSvg (f, s.path, interfaceColour (name), 242, 26), f);
        }
        else
            check (writeSvg (f, interfaceGlyph (name).path, interfaceColour (name), 64, 64, name == "store"), f);
    }

    for (auto* cname : trackIconNames)
    {
        const auto f = trackDir.getChildFile (juce::String (cname) + ".svg");
        // Always black: the colour is put on where the icon is shown.
        check (writeSvg (f, trackGlyph (cname).path, Colour (0xff000000)), f);
    }

    for (auto* cname : genreImageNames)
    {
        const auto f = genreDir.getChildFile (juce::String (cname) + ".png");
        check (writePng (f, genreTile (cname)), f);
    }

    // Only this file is replaced; its folder is not emptied like the picture folders. Passing
    // nullptr for the line ends keeps the "\r\n" that phraseList put in.
    const auto phrases = root.getChildFile ("phrases/5000_random_phrases.txt");
    check (phrases.getParentDirectory().createDirectory()
               && phrases.replaceWithText (phraseList(), false, false, nullptr),
           phrases);

    // Released here, while JUCE is still up. As a global it would otherwise live until after the
    // initialiser in main is gone.
    boldTypeface = nullptr;
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Further arguments are ignored. 2 stands for a wrong call and 1 for a file that could not be
    // read or written.
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: generate_images <resources folder> <bold typeface file>\n");
        return 2;
    }
    // Fonts and images need JUCE running, so this has to outlive the call to run.
    juce::ScopedJuceInitialiser_GUI gui;
    // Relative paths start at the current folder; getChildFile takes an absolute path as it is.
    return run (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]),
                juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
}
