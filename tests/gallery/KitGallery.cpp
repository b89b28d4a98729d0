// Pictures of the interface kit for review: every button kind in its states,
// the looks, the four fonts, every popup type and sheets of all embedded images,
// written to gallery/ in the build folder. Not a test: the "gallery" build target
// runs it (the views' tests check what they draw and add their own pictures).

#include "KitTestSupport.h"
#include "support/TestSupport.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWFontSizeSelector.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWLookAndFeels.h"
#include "ui/kit/BWPopupController.h"
#include "ui/kit/BWResources.h"

#include "ui/kit/BWColours.h"

#include "BWImageNames.h"

#include <gtest/gtest.h>

using tamborix::test::writeGalleryImage;

namespace
{
// The button and look sheets are filled with this colour; the font, popup and image sheets choose
// their own fill.
const juce::Colour backdrop { 0xff4e506c };

// Draws a label under a cell in the gallery.
void caption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    g.setColour (juce::Colour (0xffc2c5d4));
    g.setFont (BWFonts::getSansFont (11.0f, 0.0f));
    // A long label may wrap to two lines and then be squeezed to 70% of its width, so captions
    // stay inside their area.
    g.drawFittedText (text, area, juce::Justification::centred, 2, 0.7f);
}

// The component is first rendered to an image of its own and then copied to (x, y), so it needs
// neither a parent nor a position on the sheet. The picture fixes the state at the time of the
// call, which lets a caller change the component and draw it again.
void drawComponentAt (juce::Graphics& g, juce::Component& c, int x, int y)
{
    g.drawImageAt (kittest::render (c), x, y);
}

// One column of the button sheet each. The states exclude one another: a pressed or disabled
// button is shown with its toggle off.
enum class State
{
    off,
    on,
    down,
    disabled
};
const char* stateName (State s)
{
    switch (s)
    {
        case State::off: return "off";
        case State::on: return "on";
        case State::down: return "pressed";
        case State::disabled: return "disabled";
    }
    // Reached only by a value outside the enum; it gives every path a result.
    return "";
}

// Sets toggle, enablement and mouse state together, so the result doesn't depend on what the
// button held before. The mouse state goes last because a JUCE button works out its own state
// again when its enablement changes, which could undo a forced press.
void applyState (juce::Button& b, State s)
{
    b.setToggleState (s == State::on, juce::dontSendNotification);
    b.setEnabled (s != State::disabled);
    b.setState (s == State::down ? juce::Button::buttonDown : juce::Button::buttonNormal);
}
} // namespace

TEST (KitGallery, ButtonsInTheirStates)
{
    // Holds a factory rather than a button, so each cell of a row can start from a newly built
    // one.
    struct Kind
    {
        const char* name;
        std::function<std::unique_ptr<juce::Button>()> make;
    };
    // Turns a setup function into a factory. The setup is captured by value because the factory
    // outlives this call, and it runs after the defaults, so a kind can replace them: "text, two
    // lines" swaps RANDOM for SAMPLE EDIT.
    auto text = [] (std::function<void (BWTextButton&)> setup) {
        return [setup]() -> std::unique_ptr<juce::Button> {
            auto b = std::make_unique<BWTextButton> (juce::Colour (0x00000000));
            b->setButtonText ("RANDOM");
            setup (*b);
            return b;
        };
    };
    // Works like the text helper, but gives every button the same three dice images, so the image
    // rows differ only by what their setup changes.
    auto image = [] (std::function<void (BWDrawableButton&)> setup) {
        return [setup]() -> std::unique_ptr<juce::Button> {
            auto b = std::make_unique<BWDrawableButton> (juce::Colour (0x00000000));
            auto& r = BWResources::getInstance();
            b->setImages (r.getDrawable ("dicegrey"), nullptr, r.getDrawable ("dicewhite"), nullptr,
                          r.getDrawable ("dicered"));
            setup (*b);
            return b;
        };
    };
    // The length of this array sets the number of rows and the sheet height: ten kinds give 30 +
    // 84 * 10 = 870 pixels. A new entry needs no other change.
    const Kind kinds[] = {
        { "text, shape", text ([] (BWTextButton& b) {
              b.drawShape = true;
              b.downColour = juce::Colour (0xff4d4f6a);
          }) },
        { "text, plate", text ([] (BWTextButton& b) {
              b.drawShape = true;
              b.onInsetPercent = 12;
          }) },
        { "text, border + glow", text ([] (BWTextButton& b) {
              b.drawShape = true;
              b.drawBorder = true;
              b.drawOnGlow = true;
              b.cornerSizePercent = 30;
          }) },
        { "text, pill margins", text ([] (BWTextButton& b) {
              b.drawShape = true;
              b.cornerSizePercent = 50;
              b.marginXPercent = 10;
              b.marginYPercent = 10;
              b.disabledColour = juce::Colour (0xff252533);
          }) },
        { "text, on-text, opaque",
          [] {
              // Built without the helper, which always passes a fully transparent colour to the
              // constructor; here the alpha is ff.
              auto b = std::make_unique<BWTextButton> (juce::Colour (0xff252533));
              b->setButtonText ("PLAY");
              b->onText = "STOP";
              b->backgroundOnColour = juce::Colour (0xff343548);
              return std::unique_ptr<juce::Button> (std::move (b));
          } },
        { "text, two lines", text ([] (BWTextButton& b) {
              b.drawShape = true;
              b.multiLine = true;
              b.setButtonText ("SAMPLE EDIT");
              b.fontHeightPercent = 26;
          }) },
        { "image", image ([] (BWDrawableButton& b) { b.drawShape = true; }) },
        { "image, squircle", image ([] (BWDrawableButton& b) {
              b.drawShape = true;
              b.useSquircle = true;
          }) },
        { "image + caption", image ([] (BWDrawableButton& b) {
              b.drawShape = true;
              b.setCaption ("DICE");
              b.imageAreaPercent = 45;
          }) },
        { "caption, image right", image ([] (BWDrawableButton& b) {
              b.drawShape = true;
              b.imageOnRight = true;
              b.setCaption ("DICE");
              b.captionOuterMarginPercent = 8;
              b.imageAreaPercent = 45;
          }) },
    };
    // The sheet width and both state loops use a literal 4, so they must change along with this
    // list.
    const State states[] = { State::off, State::on, State::down, State::disabled };
    const int cellW = 200, cellH = 84, bw = 170, bh = 52;
    juce::Image sheet (juce::Image::RGB, 160 + cellW * 4, 30 + cellH * (int) std::size (kinds), true);
    juce::Graphics g (sheet);
    g.fillAll (backdrop);
    for (int s = 0; s < 4; ++s)
        caption (g, stateName (states[s]), { 160 + s * cellW, 4, cellW, 22 });
    for (int k = 0; k < (int) std::size (kinds); ++k)
    {
        caption (g, kinds[k].name, { 4, 30 + k * cellH, 150, cellH });
        for (int s = 0; s < 4; ++s)
        {
            // A new button for each cell keeps toggle or pressed state from leaking into the next
            // picture.
            auto b = kinds[k].make();
            b->setSize (bw, bh);
            // JUCE components start out hidden.
            b->setVisible (true);
            applyState (*b, states[s]);
            // Centres the button in its cell, 15 pixels from the left and 16 from the top. The
            // "on" state of the third kind lands at x = 160 + 200 + 15 = 375 and y = 30 + 168 + 16
            // = 214.
            drawComponentAt (g, *b, 160 + s * cellW + (cellW - bw) / 2, 30 + k * cellH + (cellH - bh) / 2);
        }
    }
    // The only check in this test is that the picture could be written; the drawing itself isn't
    // compared with anything.
    EXPECT_TRUE (writeGalleryImage ("kit-buttons", sheet));
}

TEST (KitGallery, LooksAndFeels)
{
    juce::Image sheet (juce::Image::RGB, 900, 560, true);
    juce::Graphics g (sheet);
    g.fillAll (backdrop);

    // Components refer to a look without owning it, so each look here is declared before its
    // components and outlives them, and each component lets go of it after its last picture.
    BWDefaultLAF defaultLaf;
    {
        juce::TextButton b ("DEFAULT LOOK");
        b.setSize (180, 40);
        b.setLookAndFeel (&defaultLaf);
        drawComponentAt (g, b, 20, 30);
        b.setToggleState (true, juce::dontSendNotification);
        drawComponentAt (g, b, 220, 30);
        b.setLookAndFeel (nullptr);
        juce::TextEditor e;
        e.setSize (200, 36);
        // The look goes on before the text, because a JUCE text editor takes the text colour at
        // the time the text is inserted.
        e.setLookAndFeel (&defaultLaf);
        e.setText ("Text editor");
        drawComponentAt (g, e, 420, 32);
        e.setLookAndFeel (nullptr);
        caption (g, "BWDefaultLAF: button off / on, text editor", { 20, 4, 600, 20 });

        // Drawing methods of a look paint from (0, 0), so the origin is moved to place them. The
        // saved state puts it back at the end of the block; without it, everything drawn later
        // would be shifted.
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin ({ 660, 20 });
        defaultLaf.drawCornerResizer (g, 60, 60, false, false);
    }
    {
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin ({ 20, 100 });
        defaultLaf.drawTooltip (g, "Randomise the selected track", 240, 36);
    }
    {
        // The last argument keeps the window off the desktop. It serves only as the window that
        // the title bar method asks for.
        juce::DocumentWindow w ("Tamborix 4", juce::Colours::black, juce::DocumentWindow::allButtons, false);
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin ({ 300, 100 });
        g.reduceClipRegion (0, 0, 560, 30); // a title bar fills all it is given
        // The title gets 540 pixels starting at 10, which leaves 10 free at each end of the 560
        // wide bar.
        defaultLaf.drawDocumentWindowTitleBar (w, g, 560, 30, 10, 540, nullptr, false);
    }

    BWComboBoxLAF comboLaf;
    juce::ComboBox combo;
    combo.setSize (220, 40);
    combo.addItem ("Channel 1", 1);
    combo.setSelectedId (1, juce::dontSendNotification);
    combo.setLookAndFeel (&comboLaf);
    drawComponentAt (g, combo, 20, 180);
    combo.setLookAndFeel (nullptr);
    caption (g, "BWComboBoxLAF", { 20, 222, 220, 18 });
    {
        // No menu is opened: the parts are painted one by one, and the options tell the look which
        // combo box they belong to.
        const auto options = juce::PopupMenu::Options().withTargetComponent (&combo);
        juce::PopupMenu::Item a ("Channel 1"), b ("Channel 2");
        a.isTicked = true;
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin ({ 260, 180 });
        g.reduceClipRegion (0, 0, 220, 140);
        comboLaf.drawPopupMenuBackground (g, 220, 140);
        // Header and items are stacked by hand: 0 to 36, 36 to 82 and 82 to 128, inside a
        // background 140 high. The first item is ticked and the second highlighted, so both marks
        // are seen.
        comboLaf.drawPopupMenuSectionHeaderWithOptions (g, { 0, 0, 220, 36 }, "OUTPUT", options);
        comboLaf.drawPopupMenuItemWithOptions (g, { 0, 36, 220, 46 }, false, a, options);
        comboLaf.drawPopupMenuItemWithOptions (g, { 0, 82, 220, 46 }, true, b, options);
    }

    BWScaleComboLAF scaleLaf;
    juce::ComboBox scale;
    scale.setSize (160, 34);
    scale.addItem ("Dorian", 1);
    scale.setSelectedId (1, juce::dontSendNotification);
    scale.setLookAndFeel (&scaleLaf);
    drawComponentAt (g, scale, 520, 180);
    scale.setLookAndFeel (nullptr);
    caption (g, "BWScaleComboLAF", { 520, 222, 160, 18 });
    {
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin ({ 700, 180 });
        scaleLaf.drawPopupMenuBackgroundWithOptions (g, 180, 130, {});
        // The five flags are separator, active, highlighted, ticked and submenu. The three rows
        // therefore show a plain, a ticked and a highlighted item.
        scaleLaf.drawPopupMenuItem (g, { 0, 4, 180, 40 }, false, true, false, false, false, "Major", {}, nullptr,
                                    nullptr);
        scaleLaf.drawPopupMenuItem (g, { 0, 44, 180, 40 }, false, true, false, true, false, "Dorian", {}, nullptr,
                                    nullptr);
        scaleLaf.drawPopupMenuItem (g, { 0, 84, 180, 40 }, false, true, true, false, false, "Lydian", {}, nullptr,
                                    nullptr);
    }

    BWDiceSliderLAF pill, squircle;
    pill.drawPill = true;
    squircle.drawSquircle = true;
    int x = 20;
    // The loop compares the pointer with &pill to pick the width, 90 for the pill and 50 for the
    // squircle.
    for (auto* laf : { &pill, &squircle })
    {
        juce::Slider s (juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);
        s.setLookAndFeel (laf);
        s.setRange (0, 100, 1);
        s.setValue (42);
        // The text box is asked for at the full size of the slider, so its width must follow the
        // one given to setSize.
        s.setTextBoxStyle (juce::Slider::TextBoxLeft, false, laf == &pill ? 90 : 50, 50);
        s.setSize (laf == &pill ? 90 : 50, 50);
        drawComponentAt (g, s, x, 340);
        s.setLookAndFeel (nullptr);
        x += 120;
    }
    caption (g, "BWDiceSliderLAF pill / squircle", { 20, 396, 220, 18 });

    BWExtraPanelButtonLAF extra;
    for (int i = 0; i < 2; ++i)
    {
        juce::TextButton b ("EXPORT LOOP");
        b.setSize (160, 40);
        b.setToggleState (i == 1, juce::dontSendNotification);
        b.setLookAndFeel (&extra);
        drawComponentAt (g, b, 300 + i * 180, 344);
        b.setLookAndFeel (nullptr);
    }
    caption (g, "BWExtraPanelButtonLAF off / on", { 300, 396, 340, 18 });

    // Declared after the other looks are drawn, so they keep the normal font height, and before
    // the selector, so the setting is already there when it is built. It lasts to the end of the
    // test.
    kittest::ScopedExtraFontHeight size (10);
    BWFontSizeSelector selector;
    selector.setBounds (0, 0, 300, 40);
    drawComponentAt (g, selector, 20, 460);
    caption (g, "BWFontSizeSelector (+10%)", { 20, 504, 300, 18 });

    EXPECT_TRUE (writeGalleryImage ("kit-lookandfeels", sheet));
}

TEST (KitGallery, FourFonts)
{
    struct Role
    {
        const char* name;
        // The four font getters share this signature, so one loop can call them all.
        juce::Font (*get) (float, float);
    };
    const Role roles[] = { { "sans", &BWFonts::getSansFont },
                           { "semibold", &BWFonts::getSemiBoldFont },
                           { "bold", &BWFonts::getBoldFont },
                           { "extra bold", &BWFonts::getExtraBoldFont } };
    // Four fonts at three sizes make 12 lines of 44 pixels, with 20 pixels above and below: 568 in
    // all.
    juce::Image sheet (juce::Image::RGB, 1100, 40 + 4 * 3 * 44, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff252533));
    int y = 20;
    for (int extra : { 0, 10, 20 })
    {
        // Lives for one pass of the outer loop, so each extra height ends before the next begins.
        // The fonts must be fetched while it exists, which is why they are requested inside the
        // inner loop.
        kittest::ScopedExtraFontHeight size (extra);
        for (const auto& r : roles)
        {
            g.setColour (juce::Colour (0xffebebeb));
            g.setFont (r.get (24.0f, 0.1f));
            // The y value is the baseline, not the top, hence the 28 pixels added to the start of
            // the line.
            g.drawSingleLineText (
                juce::String (r.name) + " +" + juce::String (extra) + "%  TAMBORIX 4 rhythm 0123456789", 20, y + 28);
            y += 44;
        }
    }
    EXPECT_TRUE (writeGalleryImage ("kit-fonts", sheet));
}

TEST (KitGallery, EveryPopupType)
{
    const int cols = 5, cellW = 512, cellH = 384;
    std::vector<BWPopupType> types;
    // Walks the enum by number, so the values must run without gaps and exporting must stay the
    // last one; a type added after it would get no picture. Two types are left out, and collecting
    // the rest in a vector keeps the grid free of holes.
    for (int t = 0; t <= (int) BWPopupType::exporting; ++t)
        if (t != (int) BWPopupType::libraryTargetOccupied && t != (int) BWPopupType::deleteExportedLoop)
            types.push_back ((BWPopupType) t);
    // Rounds the row count up before multiplying by the cell height: 11 types would give (11 + 4)
    // / 5 = 3 rows.
    juce::Image sheet (juce::Image::RGB, cols * cellW, ((int) types.size() + cols - 1) / cols * cellH, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff5a5c7c));
    // Passed by address to each controller, so it is declared outside the loop and outlives them
    // all.
    double progress = 0.4;
    for (int i = 0; i < (int) types.size(); ++i)
    {
        // Each type gets its own editor and controller, so no message from one popup can show up
        // in the next picture.
        juce::Component editor;
        editor.setSize (cellW, cellH);
        BWPopupController popups;
        editor.addChildComponent (popups);
        // The size has to be set before the layout call below, which would otherwise have no area
        // to work with.
        popups.setBounds (editor.getLocalBounds());
        // Missing samples are given as a list of paths separated by line breaks; the other types
        // get a single name.
        popups.addPopupMessage (types[(size_t) i],
                                types[(size_t) i] == BWPopupType::missingSamples
                                    ? "/home/user/Samples/Kick 01.wav\r\n/home/user/Samples/Snare.wav"
                                    : "Deep House",
                                nullptr, &progress);
        popups.updatePopupLayout();
        drawComponentAt (g, popups, (i % cols) * cellW, (i / cols) * cellH);
        // Detached by hand while both objects still exist.
        editor.removeChildComponent (&popups);
    }
    EXPECT_TRUE (writeGalleryImage ("kit-popups", sheet));
}

TEST (KitGallery, AllEmbeddedImages)
{
    auto& r = BWResources::getInstance();
    // Lays out one captioned grid and leaves the picture in each cell to the draw callback, which
    // gets the name, the index and the area. The index is there for callers that vary something
    // from cell to cell, such as the track colours.
    auto sheetOf = [&] (const char* const* names, int count, int cell, int cols, auto draw) {
        const int rows = (count + cols - 1) / cols;
        juce::Image sheet (juce::Image::RGB, cols * cell, rows * (cell + 16), true);
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff343548));
        for (int i = 0; i < count; ++i)
        {
            // Rows are 16 pixels taller than the cell, and that strip holds the caption.
            const juce::Rectangle<int> area ((i % cols) * cell, (i / cols) * (cell + 16), cell, cell);
            // Leaves an eighth of the cell free on each side: a 96 pixel cell gives a 72 pixel
            // picture, a 200 pixel cell one of 150.
            draw (g, names[i], i, area.reduced (cell / 8).toFloat());
            caption (g, names[i], { area.getX(), area.getBottom(), cell, 16 });
        }
        return sheet;
    };
    EXPECT_TRUE (writeGalleryImage ("kit-images-interface",
                                    sheetOf (interfaceImageNames, (int) std::size (interfaceImageNames), 96, 16,
                                             [&] (juce::Graphics& g, const char* n, int, juce::Rectangle<float> a) {
                                                 // The result is used at once, so every name in the
                                                 // list must lead to an image.
                                                 r.getDrawable (n)->drawWithin (g, a, juce::RectanglePlacement::centred,
                                                                                1.0f);
                                             })));
    EXPECT_TRUE (writeGalleryImage ("kit-images-tracks",
                                    sheetOf (trackIconNames, (int) std::size (trackIconNames), 96, 12,
                                             [&] (juce::Graphics& g, const char* n, int i, juce::Rectangle<float> a) {
                                                 // Track icons are filled with a given colour instead
                                                 // of being drawn as they are. The index runs from 2
                                                 // to 9 and then starts again, so the ninth icon has
                                                 // the colour of the first, and trackColours needs at
                                                 // least ten entries.
                                                 BWResources::fillDrawable (g, *r.getTrackIcon (n), a,
                                                                            trackColours[(size_t) (2 + i % 8)]);
                                             })));
    EXPECT_TRUE (writeGalleryImage ("kit-images-genres",
                                    sheetOf (genreImageNames, (int) std::size (genreImageNames), 200, 8,
                                             [&] (juce::Graphics& g, const char* n, int, juce::Rectangle<float> a) {
                                                 r.getGenreImage (n)->drawWithin (
                                                     g, a, juce::RectanglePlacement::centred, 1.0f);
                                             })));
}
