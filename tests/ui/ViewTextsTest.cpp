// Every view of the editor at every font size the settings offer, drawn through a
// renderer that records where each glyph lands: no visible text may overlap another
// text, run out of the box it is clipped to, or end in the dots of a text too long
// for its place. The pictures go to the gallery.

#include "EditorTestSupport.h"

#include "sound/BWAudioProcessorGraph.h"
#include "sound/BWEffectType.h"
#include "library/BWPresetManager.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWScalePopup.h"
#include "ui/kit/BWTagSelectorPanel.h"
#include "ui/kit/BWTrackIconPopup.h"
#include "ui/editor/BWMidiMappingPanel.h"
#include "ui/sequencer/BWLaneValueTools.h"
#include "ui/sequencer/BWRowButtons.h"
#include "ui/sequencer/BWSequencerPanel.h"
#include "ui/sequencer/BWControlPanel.h"
#include "ui/sequencer/BWHeaderPanel.h"

#include <map>
#include <typeinfo>
#include <memory>
#include <vector>

using namespace edittest;

namespace
{
// One line of glyphs drawn in one go, in the picture's pixels.
struct TextRun
{
    juce::String text;
    juce::Rectangle<float> ink;
    juce::Rectangle<int> clip;
    float height = 0.0f;
    float lastOriginX = 0.0f, baseline = 0.0f;
    bool covered = false;
};

// The software renderer, keeping each visible glyph's ink box, its clip and its
// character. Glyphs drawn one after another on one baseline, with nothing else drawn
// between them, form one run; an opaque fill drawn later over a run hides it.
class RecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit RecordingRenderer (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    std::vector<TextRun> runs;

    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        record (glyph, t);
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t);
    }

    // Everything else ends the run being drawn; fills may hide runs drawn before.
    void setFill (const juce::FillType& f) override { endRun(); LowLevelGraphicsSoftwareRenderer::setFill (f); }
    void setOpacity (float o) override { endRun(); LowLevelGraphicsSoftwareRenderer::setOpacity (o); }
    void setFont (const juce::Font& f) override { endRun(); LowLevelGraphicsSoftwareRenderer::setFont (f); }
    void saveState() override { endRun(); LowLevelGraphicsSoftwareRenderer::saveState(); }
    void restoreState() override { endRun(); LowLevelGraphicsSoftwareRenderer::restoreState(); }
    void setOrigin (juce::Point<int> o) override { endRun(); LowLevelGraphicsSoftwareRenderer::setOrigin (o); }
    void addTransform (const juce::AffineTransform& t) override
    {
        endRun();
        LowLevelGraphicsSoftwareRenderer::addTransform (t);
    }
    void beginTransparencyLayer (float opacity) override
    {
        endRun();
        layerOffsets.push_back (layerOffset() + currentClip().getPosition());
        LowLevelGraphicsSoftwareRenderer::beginTransparencyLayer (opacity);
    }
    void endTransparencyLayer() override
    {
        endRun();
        LowLevelGraphicsSoftwareRenderer::endTransparencyLayer();
        layerOffsets.pop_back();
    }
    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        cover (r.toFloat().transformedBy (stack->transform.getTransform()).getSmallestIntegerContainer());
        LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
    }
    void fillRect (const juce::Rectangle<float>& r) override
    {
        cover (r.transformedBy (stack->transform.getTransform()).getSmallestIntegerContainer());
        LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }
    void fillRectList (const juce::RectangleList<float>& list) override
    {
        for (const auto& r : list)
            cover (r.transformedBy (stack->transform.getTransform()).getSmallestIntegerContainer());
        LowLevelGraphicsSoftwareRenderer::fillRectList (list);
    }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        // A path's box is only a box: a rounded panel hides what lies inside it.
        cover (p.getBoundsTransformed (stack->transform.getTransformWith (t)).getSmallestIntegerContainer());
        LowLevelGraphicsSoftwareRenderer::fillPath (p, t);
    }
    void drawImage (const juce::Image& im, const juce::AffineTransform& t) override
    {
        endRun();
        LowLevelGraphicsSoftwareRenderer::drawImage (im, t);
    }
    void drawLine (const juce::Line<float>& l) override { endRun(); LowLevelGraphicsSoftwareRenderer::drawLine (l); }

private:
    juce::Point<int> layerOffset() const { return layerOffsets.empty() ? juce::Point<int>() : layerOffsets.back(); }
    juce::Rectangle<int> currentClip() const
    {
        return stack->clip != nullptr ? stack->clip->getClipBounds() : juce::Rectangle<int>();
    }

    void endRun() { open = false; }

    // A fill nearly as opaque as a panel's hides the runs below it in its clip.
    void cover (juce::Rectangle<int> area)
    {
        endRun();
        if (! stack->fillType.isColour() || stack->fillType.colour.getFloatAlpha() < 0.9f || stack->clip == nullptr)
            return;
        const auto hidden = area.getIntersection (currentClip()) + layerOffset();
        for (auto& run : runs)
            if (hidden.toFloat().expanded (1.0f).contains (run.ink))
                run.covered = true;
    }

    juce::juce_wchar characterOf (const juce::Font& font, int glyph)
    {
        auto* typeface = font.getTypefacePtr().get();
        auto& map = characters[typeface];
        if (map.empty())
        {
            juce::String all;
            for (juce::juce_wchar c = 33; c < 127; ++c)
                all += juce::String::charToString (c);
            all += juce::String::charToString (0x2026);
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            typeface->getGlyphPositions (all, glyphs, offsets);
            for (int i = 0; i < glyphs.size() && i < all.length(); ++i)
                map.emplace (glyphs[i], all[i]);
        }
        const auto found = map.find (glyph);
        return found != map.end() ? found->second : (juce::juce_wchar) '?';
    }

    void record (int glyph, const juce::AffineTransform& t)
    {
        if (stack->clip == nullptr || stack->fillType.isInvisible())
            return;
        const auto& font = stack->font;
        juce::Path outline;
        if (! font.getTypefacePtr()->getOutlineForGlyph (glyph, outline) || outline.isEmpty())
            return;
        const float h = font.getHeight();
        const auto full = stack->transform.getTransformWith (
            juce::AffineTransform::scale (h * font.getHorizontalScale(), h).followedBy (t));
        const auto offset = layerOffset().toFloat();
        const auto ink = outline.getBoundsTransformed (full) + offset;
        const auto origin = juce::Point<float>().transformedBy (full) + offset;
        const auto clip = currentClip() + layerOffset();
        const float height = h * std::abs (full.mat11);
        if (! ink.intersects (clip.toFloat()))
            return;

        // The same run when it goes on along the same baseline with at most a wide
        // word gap; anything else starts a new one.
        if (open && ! runs.empty())
        {
            auto& run = runs.back();
            const bool sameLine = std::abs (origin.y - run.baseline) < 0.5f && run.clip == clip;
            const bool onwards = origin.x > run.lastOriginX && origin.x < run.ink.getRight() + run.height;
            if (sameLine && onwards)
            {
                if (origin.x > run.ink.getRight() + run.height * 0.15f)
                    run.text += " ";
                run.text += juce::String::charToString (characterOf (font, glyph));
                run.ink = run.ink.getUnion (ink);
                run.lastOriginX = origin.x;
                return;
            }
        }
        TextRun run;
        run.text = juce::String::charToString (characterOf (font, glyph));
        run.ink = ink;
        run.clip = clip;
        run.height = height;
        run.lastOriginX = origin.x;
        run.baseline = origin.y;
        runs.push_back (run);
        open = true;
    }

    bool open = false;
    std::vector<juce::Point<int>> layerOffsets;
    std::map<juce::Typeface*, std::map<int, juce::juce_wchar>> characters;
};

juce::String describe (const TextRun& r)
{
    return "\"" + r.text + "\" at " + r.ink.toNearestInt().toString();
}

// The innermost visible component at a point of the root, as it is painted (the last
// child painted on top), whatever its mouse handling.
juce::Component* topmostAt (juce::Component& c, juce::Point<int> p)
{
    for (int i = c.getNumChildComponents(); --i >= 0;)
    {
        auto* child = c.getChildComponent (i);
        if (child->isVisible() && child->getBounds().contains (p))
            return topmostAt (*child, p - child->getPosition());
    }
    return &c;
}

// The controls a text must keep off, with their visible part in the root's pixels.
std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> controlsOf (juce::Component& root)
{
    std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> found;
    std::function<void (juce::Component&, juce::Rectangle<int>)> visit = [&] (juce::Component& c,
                                                                              juce::Rectangle<int> visible) {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible())
                continue;
            const auto area = root.getLocalArea (child, child->getLocalBounds()).getIntersection (visible);
            if (area.isEmpty())
                continue;
            // A learn box lies over its control by design; what must keep off the
            // control's texts is the caption strip of an assigned box.
            if (auto* box = dynamic_cast<BWMidiMappingBox*> (child))
            {
                if (box->caption.isVisible())
                {
                    const auto strip = box->getLocalBounds().removeFromBottom (
                        learnCaptionStripHeight (box->getWidth(), box->getHeight()));
                    found.emplace_back (child, root.getLocalArea (child, strip).getIntersection (visible));
                }
                continue;
            }
            if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr
                || dynamic_cast<juce::ComboBox*> (child) != nullptr || dynamic_cast<juce::TextEditor*> (child) != nullptr)
                found.emplace_back (child, area);
            visit (*child, area);
        }
    };
    visit (root, root.getLocalBounds());
    return found;
}

// What is wrong with the texts of one picture, one line each.
juce::StringArray textFaults (const std::vector<TextRun>& all, juce::Component& root)
{
    std::vector<const TextRun*> shown;
    for (const auto& r : all)
        if (! r.covered)
            shown.push_back (&r);

    juce::StringArray faults;
    for (const auto* r : shown)
    {
        // A glyph cut by the side of its box: the text is wider than its place.
        const auto clip = r->clip.toFloat();
        if (r->ink.getX() < clip.getX() - 1.0f || r->ink.getRight() > clip.getRight() + 1.0f)
            faults.add ("cut by its box " + clip.toNearestInt().toString() + ": " + describe (*r));
        // Dots after a word: the toolkit shortened a text too long for its box.
        if ((r->text.endsWith ("...") || r->text.endsWithChar (0x2026)) && r->text.trimCharactersAtEnd (".\u2026").isNotEmpty())
            faults.add ("shortened: " + describe (*r));
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
        {
            const auto a = shown[i]->ink.reduced (0.5f), b = shown[j]->ink.reduced (0.5f);
            const auto both = a.getIntersection (b);
            if (both.getWidth() >= 1.0f && both.getHeight() >= 1.0f)
                faults.add ("overlap: " + describe (*shown[i]) + " and " + describe (*shown[j]));
        }
    // A text drawn outside a control and reaching under it, where the control lies on
    // top and draws (a transparent click area over a caption hides nothing).
    for (const auto& [control, area] : controlsOf (root))
    {
        juce::Image drawn;
        for (const auto* r : shown)
        {
            const auto both = r->ink.reduced (0.5f).getIntersection (area.toFloat());
            if (both.getWidth() < 1.0f || both.getHeight() < 1.0f || area.contains (r->clip))
                continue;
            auto* top = topmostAt (root, both.getCentre().toInt());
            if (top != control && ! control->isParentOf (top))
                continue;
            if (! drawn.isValid())
                drawn = control->createComponentSnapshot (control->getLocalBounds(), true, 1.0f);
            const auto local = control->getLocalArea (&root, both.getSmallestIntegerContainer());
            int alpha = 0;
            for (int y = local.getY(); y < local.getBottom(); ++y)
                for (int x = local.getX(); x < local.getRight(); ++x)
                    alpha = juce::jmax (alpha, (int) drawn.getPixelAt (x, y).getAlpha());
            if (alpha > 48)
                faults.add ("under " + juce::String (typeid (*control).name()) + " \"" + control->getName() + "\" "
                            + area.toString() + ": " + describe (*r));
        }
    }
    return faults;
}

// The picture of a component as the recording renderer sees it.
std::vector<TextRun> recordTexts (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    RecordingRenderer renderer (image);
    {
        juce::Graphics g (renderer);
        c.paintEntireComponent (g, true);
    }
    return renderer.runs;
}

void layOutAgain (juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        child->resized();
        layOutAgain (*child);
    }
}

struct ViewTexts : EditorFixture
{
};
} // namespace

TEST_F (ViewTexts, EveryViewAtEveryFontSizeKeepsItsTextsWholeAndApart)
{
    auto& e = open();
    settle();
    // Each view opened (true) and closed (false) as a musician does.
    struct View
    {
        const char* name;
        std::function<void (bool)> set;
    };
    const auto byButton = [] (juce::Button& b) {
        return [&b] (bool) {
            click (b);
            settle();
        };
    };
    const auto byPanel = [this] (BWEditorPanel p) {
        return [this, p] (bool open) {
            manager().setCurrentEditorPanel (open ? p : BWEditorPanel_None);
            settle();
        };
    };
    const auto effectsButton = byButton (e.controlPanel->getEffectsButton());
    // The strips from the first kind on (the kinds after the last are left out).
    const auto showEffects = [this, effectsButton] (int firstKind) {
        return [this, effectsButton, firstKind] (bool open) {
            for (uint8_t owner = 0; owner < 8; ++owner)
            {
                const int kind = firstKind + owner;
                manager().getControlsManager().getEffectChain (owner)->setSlotEffectType (
                    0, (BWEffectType) (kind < numEffectTypes ? kind : 0), true);
            }
            tamborix::test::flushMessages();
            effectsButton (open);
        };
    };
    const View views[] = {
        { "sequencer", [] (bool) {} },
        { "performance",
          [this] (bool open) {
              manager().transport().setPerformanceMode (open);
              settle();
          } },
        { "mixer", byPanel (BWEditorPanel_Mixer) },
        { "sample-editor", byPanel (BWEditorPanel_SampleEditor) },
        { "effects", effectsButton },
        // Every kind of effect on a strip, so that each page's sliders show.
        { "effects-pages-1", showEffects (1) },
        { "effects-pages-2", showEffects (9) },
        { "export", byButton (e.controlPanel->getExportButton()) },
        { "info", byButton (e.header->getInfoButton()) },
        { "settings", byButton (e.header->getSettingsButton()) },
        { "library", byButton (e.header->getPresetNameButton()) },
        { "genre", byButton (e.header->getGenreButton()) },
        { "midi-learn", byButton (e.header->getMidiLearnButton()) },
        // The library with presets of long names and tags, and with the samples shown.
        { "library-presets",
          [this, &e] (bool open) {
              if (open)
              {
                  auto& presets = *manager().getPresetManager();
                  for (const char* id : { "FA factory kit with a rather long name to show", "UMy own kit", "UKit 2" })
                      presets.savePreset (id, { 3, 7, 0 }, true);
                  presets.updateContent();
                  tamborix::test::flushMessages();
              }
              click (e.header->getPresetNameButton());
              settle();
          } },
        { "library-samples", byButton (*e.sequencer->mainSampleButton) },
        { "scale-popup",
          [this, &e] (bool open) {
              if (open)
              {
                  manager().setSequencerMode ((BWSequencerMode) 2);
                  settle();
                  click (*e.sequencer->pitchScaleTool->scaleButton);
              }
              else
                  click (e.scalePopup->closeButton);
              settle();
          } },
        { "track-icons",
          [this, &e] (bool open) {
              click (open ? *e.sequencer->iconSelectors[4] : (juce::Button&) e.trackIconPopup->closeButton);
              settle();
              if (! open)
                  manager().setSelectedTrack (0);
          } },
        { "tags",
          [&e] (bool open) {
              if (open)
                  e.tagSelector->showForTags ({ 1, 2, 0 }, [] (BWPresetManager::Tags) {}, "My own kit");
              else
                  e.tagSelector->setVisible (false);
              settle();
          } },
        { "popups",
          [this] (bool open) {
              if (open)
              {
                  popups().addPopupMessage (BWPopupType::audioDeviceLost,
                                            "A sound card with a long name, USB Audio\r\n\r\nNow playing through:\r\nsystem");
                  popups().addPopupMessage (BWPopupType::overwritePreset, "A factory kit with a rather long name to show");
              }
              else
                  while (popups().getNumPopups() > 0)
                      popups().closePopup (popups().getPopup (0)->getType(), 0);
              settle();
          } },
    };
    const auto stillSliding = [] { return juce::Desktop::getInstance().getAnimator().isAnimating(); };
    for (const auto& view : views)
    {
        view.set (true);
        // A slide shows a picture of its panel: the panel itself once it is over.
        ASSERT_TRUE (tamborix::test::pumpUntil ([&] { return ! stillSliding(); }, 5000)) << view.name;
        for (int extra : { 0, 10, 20 })
        {
            const kittest::ScopedExtraFontHeight size (extra);
            layOutAgain (e);
            // Buffered views and views under an effect (a popup's shadow) would hand over
            // pictures of their texts: drawn afresh here, without the shadow.
            std::vector<juce::Component*> buffered;
            std::vector<std::pair<juce::Component*, juce::ImageEffectFilter*>> effects;
            std::function<void (juce::Component&)> unbuffer = [&] (juce::Component& c) {
                if (c.getCachedComponentImage() != nullptr)
                {
                    buffered.push_back (&c);
                    c.setBufferedToImage (false);
                }
                if (auto* effect = c.getComponentEffect())
                {
                    effects.emplace_back (&c, effect);
                    c.setComponentEffect (nullptr);
                }
                for (auto* child : c.getChildren())
                    unbuffer (*child);
            };
            unbuffer (e);
            juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
            RecordingRenderer renderer (image);
            {
                juce::Graphics g (renderer);
                e.paintEntireComponent (g, true);
            }
            for (auto* c : buffered)
                c->setBufferedToImage (true);
            for (auto [c, effect] : effects)
                c->setComponentEffect (effect);
            const auto faults = textFaults (renderer.runs, e);
            EXPECT_TRUE (faults.isEmpty()) << view.name << " +" << extra << "%:\n"
                                           << faults.joinIntoString ("\n");
            EXPECT_GE (renderer.runs.size(), 3u) << view.name;
            tamborix::test::writeGalleryImage ("view-" + juce::String (view.name) + "-font-" + juce::String (extra),
                                               image);
        }
        layOutAgain (e);
        view.set (false);
        ASSERT_TRUE (tamborix::test::pumpUntil ([&] { return ! stillSliding(); }, 5000)) << view.name;
    }
}

// The checks themselves, on small layouts with one fault each (and one without).
TEST (ViewTextFaults, EachKindOfFaultIsFoundAndACleanLayoutPasses)
{
    struct Painter : juce::Component
    {
        std::function<void (juce::Graphics&)> draw;
        void paint (juce::Graphics& g) override { draw (g); }
    };
    struct Case
    {
        const char* name;
        std::function<void (juce::Graphics&)> draw;
        bool withOpaqueButton;
        const char* fault; // empty: none
    };
    const auto text = [] (const char* t, juce::Rectangle<int> box, bool dots = true) {
        return [t, box, dots] (juce::Graphics& g) {
            g.setColour (juce::Colours::white);
            g.setFont (20.0f);
            g.drawText (t, box, juce::Justification::centredLeft, dots);
        };
    };
    const Case cases[] = {
        { "apart", [&] (juce::Graphics& g) { text ("LEFT", { 0, 0, 100, 30 }) (g), text ("RIGHT", { 120, 0, 100, 30 }) (g); },
          false, "" },
        { "two texts on each other",
          [&] (juce::Graphics& g) { text ("THRESHOLD", { 0, 0, 200, 30 }) (g), text ("-13.0dB", { 40, 0, 100, 30 }) (g); },
          false, "overlap: " },
        { "too long for its box", text ("A LONG CAPTION", { 0, 0, 60, 30 }), false, "shortened: " },
        { "run past the clip",
          [] (juce::Graphics& g) {
              g.reduceClipRegion (0, 0, 60, 30);
              g.setColour (juce::Colours::white);
              g.setFont (20.0f);
              g.drawSingleLineText ("A LONG CAPTION", 2, 20);
          },
          false, "cut by its box" },
        { "under a control drawn on top", text ("CAPTION", { 0, 0, 200, 30 }), true, "under " },
        { "hidden under a panel drawn later",
          [&] (juce::Graphics& g) {
              text ("THRESHOLD", { 0, 0, 200, 30 }) (g);
              g.setColour (juce::Colours::black);
              g.fillRect (0, 0, 240, 40);
              text ("-13.0dB", { 40, 0, 100, 30 }) (g);
          },
          false, "" },
    };
    for (const auto& k : cases)
    {
        Painter root;
        root.setSize (240, 40);
        root.draw = k.draw;
        juce::TextButton button;
        if (k.withOpaqueButton)
        {
            button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
            button.setBounds (30, 0, 40, 40);
            root.addAndMakeVisible (button);
        }
        const auto faults = textFaults (recordTexts (root), root);
        if (juce::String (k.fault).isEmpty())
            EXPECT_TRUE (faults.isEmpty()) << k.name << ": " << faults.joinIntoString ("; ");
        else
        {
            ASSERT_EQ (faults.size(), 1) << k.name << ": " << faults.joinIntoString ("; ");
            EXPECT_TRUE (faults[0].startsWith (k.fault)) << k.name << ": " << faults[0];
        }
    }
}
