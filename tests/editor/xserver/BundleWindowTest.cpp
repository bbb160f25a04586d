// The built bundle's editor as a host that loads the bundle shows it: veldmere-host `window`
// opens it in a real top-level window, opens panels with real clicks (XTest) and grabs the screen.
#include "XServerTestSupport.h"
#include "../../host/HostRunner.h"
#include "editor/VeldmereEditor.h"

#include <gtest/gtest.h>

namespace
{
struct Grab
{
    HostResult run;
    juce::Image image;
    juce::Rectangle<int> window, changed; // in the picture's pixels
};

juce::Rectangle<int> rectangleAfter (const juce::String& output, const juce::String& label)
{
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (label + "\t"))
        {
            const auto v = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf ("\t", false, false), " ", "");
            return { v[0].getIntValue(), v[1].getIntValue(), v[2].getIntValue(), v[3].getIntValue() };
        }
    return {};
}

Grab grabWindow (const juce::String& view)
{
    const auto file = scratchFile ("window-" + (view.isEmpty() ? juce::String ("plain") : view) + ".png");
    juce::StringArray args { "window", file.getFullPathName() };
    if (view.isNotEmpty())
        args.addArray ({ "--show", view });
    Grab grab;
    grab.run = runHost (args);
    grab.image = juce::ImageFileFormat::loadFrom (file);
    grab.window = rectangleAfter (grab.run.output, "window");
    grab.changed = rectangleAfter (grab.run.output, "changed");
    return grab;
}

// The editor's own size for these settings, from its code linked in here.
juce::Rectangle<int> editorBounds (int scale, bool row2)
{
    VeldmereProcessor processor { juce::String() };
    processor.settings.editorScale = scale;
    processor.settings.row2Expanded = row2;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    const auto bounds = editor->getLocalBounds();
    processor.editorBeingDeleted (editor.get());
    return bounds;
}

float luminance (juce::Colour c)
{
    return 0.2126f * c.getFloatRed() + 0.7152f * c.getFloatGreen() + 0.0722f * c.getFloatBlue();
}

// A picture with content: many distinct colours and a real spread of brightness.
void expectDrawn (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    double sum = 0.0, squares = 0.0;
    int black = 0;
    const int n = image.getWidth() * image.getHeight();
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            colours.insert (c.getARGB());
            const double l = luminance (c);
            sum += l;
            squares += l * l;
            black += c.getARGB() == 0xff000000 ? 1 : 0;
        }
    const double mean = sum / n;
    EXPECT_GT (colours.size(), 200u) << "a blank or flat picture";
    EXPECT_GT (std::sqrt (squares / n - mean * mean), 0.03) << "no contrast";
    EXPECT_LT (black, n / 4) << "mostly black: the window's contents were not drawn or not grabbed";
}

// Mean colour of each cell of a coarse grid.
std::vector<juce::Colour> cellMeans (const juce::Image& image, int columns, int rows)
{
    std::vector<juce::Colour> means;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
        {
            const int x0 = image.getWidth() * column / columns, x1 = image.getWidth() * (column + 1) / columns;
            const int y0 = image.getHeight() * row / rows, y1 = image.getHeight() * (row + 1) / rows;
            double r = 0.0, g = 0.0, b = 0.0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                {
                    const auto c = image.getPixelAt (x, y);
                    r += c.getRed();
                    g += c.getGreen();
                    b += c.getBlue();
                }
            const double count = (double) (x1 - x0) * (y1 - y0);
            means.push_back (juce::Colour ((juce::uint8) (r / count), (juce::uint8) (g / count), (juce::uint8) (b / count)));
        }
    return means;
}

// Two pictures of the same window agree in broad terms: the same size, and on a 24 x 16 grid the
// cells' mean colours nearly all within a few steps (meters and readouts move between them).
bool broadlyAlike (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    const auto ma = cellMeans (a, 24, 16), mb = cellMeans (b, 24, 16);
    int differing = 0;
    for (size_t i = 0; i < ma.size(); ++i)
    {
        const int d = std::abs (ma[i].getRed() - mb[i].getRed()) + std::abs (ma[i].getGreen() - mb[i].getGreen())
                    + std::abs (ma[i].getBlue() - mb[i].getBlue());
        differing += d > 24 ? 1 : 0;
    }
    return differing <= (int) ma.size() / 20;
}

// Share of pixels in area that differ clearly between the two pictures.
double changedShare (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area)
{
    area = area.getIntersection (before.getBounds()).getIntersection (after.getBounds());
    int changed = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = before.getPixelAt (x, y), q = after.getPixelAt (x, y);
            changed += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                               + std::abs (p.getBlue() - q.getBlue()) > 30 ? 1 : 0;
        }
    return area.isEmpty() ? 0.0 : (double) changed / (area.getWidth() * area.getHeight());
}

class BundleWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { REQUIRE_X_SERVER(); }

    // The plain window, grabbed once for all the tests in this process.
    static const Grab& plain()
    {
        static const Grab grab = grabWindow ({});
        return grab;
    }
};

TEST_F (BundleWindowTest, ShowsTheEditorAtItsSizeAsTheInProcessSnapshotDrawsIt)
{
    const auto& grab = plain();
    ASSERT_EQ (grab.run.exitCode, 0) << grab.run.output;
    ASSERT_TRUE (grab.image.isValid()) << grab.run.output;
    EXPECT_EQ (grab.image.getBounds(), editorBounds (100, false)) << "the picture is the hosted window alone";
    EXPECT_EQ (grab.window, grab.image.getBounds());
    expectDrawn (grab.image);

    const auto file = scratchFile ("in-process.png");
    const auto snapshot = runHost ({ "snapshot", file.getFullPathName() });
    ASSERT_EQ (snapshot.exitCode, 0) << snapshot.output;
    const auto inProcess = juce::ImageFileFormat::loadFrom (file);
    EXPECT_TRUE (broadlyAlike (grab.image, inProcess)) << "the bundle's window differs from the in-process snapshot";

    // The comparison tells the window from a copy of it moved by a control's width.
    juce::Image moved (juce::Image::RGB, inProcess.getWidth(), inProcess.getHeight(), true);
    juce::Graphics (moved).drawImageAt (inProcess, 40, 0);
    EXPECT_FALSE (broadlyAlike (grab.image, moved));
}

// Panels opened by real clicks on the bundle's window: each shows where the editor's layout
// puts it (or, for the About box, as a window of its own).
class BundleWindowPanels : public BundleWindowTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (BundleWindowPanels, OpenWhereTheLayoutPutsThem)
{
    const auto& base = plain();
    ASSERT_EQ (base.run.exitCode, 0) << base.run.output;
    const auto grab = grabWindow (GetParam());
    ASSERT_EQ (grab.run.exitCode, 0) << grab.run.output;
    ASSERT_TRUE (grab.image.isValid());
    ASSERT_FALSE (grab.changed.isEmpty()) << "nothing opened: " << grab.run.output;
    expectDrawn (grab.image);

    // The window itself, where the plain picture has it, compared in the opened area.
    const auto window = grab.image.getClippedImage (grab.window);
    const auto opened = grab.changed - grab.window.getPosition();
    EXPECT_GT (changedShare (base.image, window, opened), 0.25) << "the area " << opened.toString() << " did not change";
}

INSTANTIATE_TEST_SUITE_P (Views, BundleWindowPanels, ::testing::Values ("settings", "bounce", "presets", "about", "help"));

// Size changes the editor asks for reach the host's window: the second row and a larger scale.
TEST_F (BundleWindowTest, WindowFollowsTheEditorsResizeRequests)
{
    for (const auto& [view, expected] : { std::pair { "row2", editorBounds (100, true) }, std::pair { "size150", editorBounds (150, false) } })
    {
        const auto grab = grabWindow (view);
        ASSERT_EQ (grab.run.exitCode, 0) << grab.run.output;
        EXPECT_EQ (grab.window.withZeroOrigin(), expected) << view;
        EXPECT_EQ (grab.image.getBounds(), expected) << view;
        expectDrawn (grab.image);
    }
}
} // namespace
