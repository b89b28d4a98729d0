/*
 * Draws soft drop shadows from a cached mask, repeats a callback on a timer and filters typed file
 * names. drawForPath compares the path and its area with the cached ones; on a mismatch it fills
 * the path into a single-channel mask, has stackBlur soften it and keeps the result, which is then
 * tinted at each draw. stackBlur sends rows and then columns through blurLine, which takes its
 * division factors from BlurTables. The timer part keeps its callback and count between ticks.
 */
#include "ui/kit/BWDrawingUtilities.h"

#include "foundation/BWFileNames.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Relative comparison, with the smallest normal float as an absolute floor for values near zero. A
// NaN compares unequal, even to itself, so a path holding one is rendered again at each draw.
bool nearlyEqual (float a, float b)
{
    const float diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min()
        || diff <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
}

// Walks both paths in step and stops at the first difference in winding, length, element type or
// coordinates. The winding rule counts because it changes which regions get filled.
bool samePath (const juce::Path& a, const juce::Path& b)
{
    if (a.isUsingNonZeroWinding() != b.isUsingNonZeroWinding())
        return false;
    juce::Path::Iterator ia (a), ib (b);
    for (;;)
    {
        const bool na = ia.next(), nb = ib.next();
        if (na != nb)
            return false;
        if (! na)
            return true;
        if (ia.elementType != ib.elementType)
            return false;
        const float va[] = { ia.x1, ia.y1, ia.x2, ia.y2, ia.x3, ia.y3 };
        const float vb[] = { ib.x1, ib.y1, ib.x2, ib.y2, ib.x3, ib.y3 };
        // Only the coordinates this element type uses are compared: a close has none, a move or
        // line has one point, a quadratic two and a cubic three.
        const int used = ia.elementType == juce::Path::Iterator::closePath ? 0
            : ia.elementType == juce::Path::Iterator::cubicTo              ? 6
            : ia.elementType == juce::Path::Iterator::quadraticTo          ? 4
                                                                           : 2;
        for (int i = 0; i < used; ++i)
            if (! nearlyEqual (va[i], vb[i]))
                return false;
    }
}

bool hasLines (const juce::Path& p)
{
    juce::Path::Iterator it (p);
    while (it.next())
        if (it.elementType != juce::Path::Iterator::startNewSubPath
            && it.elementType != juce::Path::Iterator::closePath)
            return true;
    return false;
}

// The multiplier and shift for each radius: sum * mul >> shr divides by (radius + 1)^2.
struct BlurTables
{
    juce::uint32 mul[255];
    int shr[255];

    BlurTables()
    {
        for (int r = 0; r < 255; ++r)
        {
            const juce::uint64 d = (juce::uint64) (r + 1) * (juce::uint64) (r + 1);
            int s = 0;
            while (((juce::uint64) 1 << (s + 1)) <= 512 * d)
                ++s;
            shr[r] = s;
            // Rounding up keeps full white at 255. For r = 2, d is 9, s is 12 and mul is 4104 / 9
            // = 456; the largest sum, 255 * 9 = 2295, gives 2295 * 456 >> 12 = 255. As 2^s is
            // above 256 * d, the excess stays below one and the byte never wraps.
            mul[r] = (juce::uint32) (((juce::uint64) 1 << s) + d - 1) / (juce::uint32) d;
        }
    }
};

// Blurs one row or column in place with triangular weights; n = 2 weighs the neighbours 1 2 3 2 1,
// which add up to 9. Needs count of at least 1, n from 0 to 254 and a stack of at least 2n + 1
// entries, used as a ring of original pixel values.
void blurLine (juce::uint8* data, int count, int stride, int n, std::vector<juce::uint8>& stack)
{
    static const BlurTables tables;
    const int div = 2 * n + 1;
    const juce::uint64 mul = tables.mul[n];
    const int shr = tables.shr[n];
    juce::uint64 sum = 0, sumIn = 0, sumOut = 0;
    auto px = [&] (int i) -> juce::uint8& { return data[(size_t) i * (size_t) stride]; };

    // Start as if the first pixel were repeated to the left of the line. sumOut covers the centre
    // and everything before it, sumIn the pixels after it.
    for (int i = 0; i <= n; ++i)
    {
        stack[(size_t) i] = px (0);
        sum += (juce::uint64) px (0) * (juce::uint64) (i + 1);
        sumOut += px (0);
    }
    for (int i = 1; i <= n; ++i)
    {
        const juce::uint8 p = px (juce::jmin (i, count - 1));
        stack[(size_t) (i + n)] = p;
        sum += (juce::uint64) p * (juce::uint64) (n + 1 - i);
        sumIn += p;
    }

    int sp = n;
    int xp = juce::jmin (n, count - 1);
    for (int x = 0; x < count; ++x)
    {
        px (x) = (juce::uint8) ((sum * mul) >> shr);
        // Moving on by one pixel lowers each weight up to the centre by one and raises each weight
        // after it by one, so two running sums replace a full pass over the window.
        sum -= sumOut;
        // The slot n + 1 places past the centre, wrapped, holds the oldest pixel; the incoming one
        // takes its place.
        int start = sp + div - n;
        if (start >= div)
            start -= div;
        sumOut -= stack[(size_t) start];
        if (xp < count - 1)
            ++xp;
        const juce::uint8 p = px (xp);
        stack[(size_t) start] = p;
        sumIn += p;
        sum += sumIn;
        if (++sp >= div)
            sp = 0;
        // The new centre changes sides: from here on its weight falls.
        sumOut += stack[(size_t) sp];
        sumIn -= stack[(size_t) sp];
    }
}
} // namespace

void BWCachedShadow::stackBlur (juce::Image& image, int radius)
{
    const int n = juce::jlimit (2, 254, radius);
    const int w = image.getWidth(), h = image.getHeight();
    if (w <= 0 || h <= 0)
        return;
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
    std::vector<juce::uint8> stack ((size_t) (2 * n + 1));
    // Horizontal pass over every row, then vertical over every column; the read
    // runs ahead of the write by at most the radius, which the stack holds.
    for (int y = 0; y < h; ++y)
        blurLine (bitmap.getLinePointer (y), w, bitmap.pixelStride, n, stack);
    for (int x = 0; x < w; ++x)
        blurLine (bitmap.getPixelPointer (x, 0), h, bitmap.lineStride, n, stack);
}

// Rounds the bounds outwards, adds a margin of radius + 1 and shifts by the offset. Bounds from
// 10.4 to 20.2 with radius 3 and offset 2 give a start of 10 + 2 - 4 = 8 and a width of 11 + 8 =
// 19.
juce::Rectangle<int> BWCachedShadow::getShadowArea (const juce::Path& path) const
{
    const auto b = path.getBounds();
    const int left = (int) std::floor (b.getX()), top = (int) std::floor (b.getY());
    const int right = (int) std::ceil (b.getRight()), bottom = (int) std::ceil (b.getBottom());
    const int r = shadowRadius + 1;
    return { left + shadowOffset.x - r, top + shadowOffset.y - r, juce::jmax (0, right - left + 2 * r),
             juce::jmax (0, bottom - top + 2 * r) };
}

void BWCachedShadow::drawForPath (juce::Graphics& g, const juce::Path& path)
{
    const auto area = getShadowArea (path);
    if (area.getWidth() < 3 || area.getHeight() < 3)
        return;

    // A changed radius or offset shows up as a changed area. The colour is not compared because
    // the mask holds coverage only and is tinted below.
    if (! cachedImage.isValid() || area != cachedArea || ! samePath (path, cachedPath))
    {
        juce::Image image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        if (hasLines (path))
        {
            juce::Graphics ig (image);
            ig.setColour (juce::Colours::white);
            ig.fillPath (path,
                         juce::AffineTransform::translation ((float) (shadowOffset.x - area.getX()),
                                                             (float) (shadowOffset.y - area.getY())));
        }
        stackBlur (image, shadowRadius);
        cachedImage = image;
        cachedArea = area;
        cachedPath = path;
        ++renderCount;
    }

    // Tested after the rendering, so the cache is filled even when nothing of it is visible yet.
    if (g.getClipBounds().isEmpty())
        return;
    g.setColour (shadowColour);
    g.drawImageAt (cachedImage, area.getX(), area.getY(), true);
}

//==============================================================================
void BWMultiCallAfterDelay::callAfterDelay (int intervalMs, std::function<void()> f)
{
    stopTimer();
    pending = true;
    callback = std::move (f);
    callCount = 0;
    callLimit = 8;
    startTimer (juce::jmax (1, intervalMs));
}

void BWMultiCallAfterDelay::timerCallback()
{
    // Clearing pending from outside silences the callback, while the ticks still count up to the
    // limit.
    if (pending)
    {
        if (callback)
            callback();
        else
        {
            pending = false;
            stopTimer();
        }
    }
    // Counted after the call, so the callback sees 0 on its first run and 7 on its eighth, after
    // which the timer stops.
    if (++callCount == callLimit)
    {
        pending = false;
        stopTimer();
    }
}

//==============================================================================
juce::String BWFileNameFilter::filterNewText (juce::TextEditor&, const juce::String& newInput)
{
    // The one rule for names that become files, whatever the process locale says.
    return BWFileNames::filterTypedName (newInput);
}
