#include "panels/DeEsserPanel.h"
#include "panels/PunchFilterPanel.h"

#include "panels/ModulePanelFixture.h"
#include "ui_kit/OrvelLookAndFeel.h"

#include <cstdlib>

// The two panels that no window shows, drawn alone at the sizes their owners give them, in the
// editor's look-and-feel. With
// ORVEL_PANEL_PICTURES naming a folder, the pictures are written there for a person to look at
// (tools/scripts/ui-snapshots.sh does that).
namespace
{
// The brightest pixel of a row band of the picture, by its brightest channel.
int brightestIn (const juce::Image& image, int top, int bottom)
{
    int brightest = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            brightest = juce::jmax (brightest, (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue());
        }
    return brightest;
}

void keep (const juce::Image& image, const char* name)
{
    const char* folder = std::getenv ("ORVEL_PANEL_PICTURES");
    if (folder == nullptr || *folder == 0)
        return;
    const auto file = juce::File (folder).getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
} // namespace

class HiddenPanelPictures : public ModulePanelFixture
{
protected:
    OrvelLookAndFeel lookAndFeel;
};

TEST_F (HiddenPanelPictures, DeEsserAtThePagesSize)
{
    DeEsserPanel panel (*processor);
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (340, 230);
    const auto picture = render (panel);
    keep (picture, "module-deesser.png");
    panel.setLookAndFeel (nullptr);

    EXPECT_GT (brightestIn (picture, 0, 12), 90) << "the title";
    EXPECT_EQ (picture.getPixelAt (0, 0), juce::Colours::black) << "nothing outside the box";
    const auto box = picture.getPixelAt (170, 120);
    EXPECT_TRUE (box.getRed() > 0 && box.getRed() < 30) << "the faint box: " << box.toString();
}

TEST_F (HiddenPanelPictures, PunchFilterAtTheEditorsSize)
{
    PunchFilterPanel panel (*processor);
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (544, 350);
    const auto picture = render (panel);
    keep (picture, "module-punch-filter.png");
    panel.setLookAndFeel (nullptr);

    // Its own dark gradient over the whole area, a bright title and a dimmer subtitle under it.
    const auto top = picture.getPixelAt (0, 0);
    EXPECT_TRUE (std::abs (top.getRed() - 13) <= 1 && std::abs (top.getBlue() - 15) <= 1) << top.toString();
    EXPECT_LE (picture.getPixelAt (0, 349).getRed(), 4);
    EXPECT_GT (brightestIn (picture, 0, 15), 200) << "the title";
}
