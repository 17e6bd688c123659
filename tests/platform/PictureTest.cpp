// Pictures decoded from PNG files written by Python's zlib (an independent encoder), scaling without
// smoothing, and files that are no pictures.
#include "platform/desktop/Graphics.h"
#include "platform/desktop/Picture.h"

#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace corvane::test;

namespace {

// Writes an RGBA PNG: argv[1] path, argv[2] width, argv[3] height, argv[4] hex bytes of the pixels
// row by row (or "huge" for a header that claims an enormous picture).
const char* const kWritePng = R"(
import struct, sys, zlib
path, w, h, pixels = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
def chunk(tag, data):
    return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)
if pixels == 'huge':
    raw = b'\0' * 16
else:
    px = bytes.fromhex(pixels)
    raw = b''.join(b'\0' + px[y * w * 4:(y + 1) * w * 4] for y in range(h))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
open(path, 'wb').write(png)
)";

QRgb at(const Picture& p, int x, int y) { return p.Image().pixel(x, y); }

} // namespace

TEST(Picture, DecodesAPngAndScalesItByNearestNeighbour)
{
    TempHome home;
    const std::string path = home.Sub("two.png");
    // 2 x 1: opaque red, opaque blue.
    ASSERT_EQ(RunPythonCode(kWritePng, {path, "2", "1", "ff0000ff0000ffff"}).ExitCode, 0);
    const auto picture = Picture::Open(FolderItem(path));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 2);
    EXPECT_EQ(picture->Height(), 1);
    EXPECT_EQ(at(*picture, 0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(at(*picture, 1, 0), qRgb(0, 0, 255));

    const auto big = picture->Scaled(4, 3);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->Width(), 4);
    EXPECT_EQ(big->Height(), 3);
    for (int y = 0; y < 3; ++y) {
        // No blended colour anywhere: the left half red, the right half blue.
        EXPECT_EQ(at(*big, 0, y), qRgb(255, 0, 0));
        EXPECT_EQ(at(*big, 1, y), qRgb(255, 0, 0));
        EXPECT_EQ(at(*big, 2, y), qRgb(0, 0, 255));
        EXPECT_EQ(at(*big, 3, y), qRgb(0, 0, 255));
    }
    EXPECT_FALSE(picture->Scaled(0, 5));
    EXPECT_EQ(picture->Width(), 2) << "scaling makes a copy";
}

TEST(Picture, FilesThatAreNoPicturesGiveNone)
{
    TempHome home;
    EXPECT_FALSE(Picture::Open(FolderItem(home.Sub("missing.png"))));
    EXPECT_FALSE(Picture::Open(FolderItem(home.Path()))) << "a folder";
    WriteFile(home.Sub("text.png"), "this is not a picture");
    EXPECT_FALSE(Picture::Open(FolderItem(home.Sub("text.png"))));
    const std::string png = home.Sub("truncated.png");
    ASSERT_EQ(RunPythonCode(kWritePng, {png, "1", "1", "00ff00ff"}).ExitCode, 0);
    WriteFile(png, ReadFile(png).substr(0, 30));
    EXPECT_FALSE(Picture::Open(FolderItem(png)));
    // A header that claims 60000 x 60000 pixels must not make the decoder allocate 14 GB.
    const std::string huge = home.Sub("huge.png");
    ASSERT_EQ(RunPythonCode(kWritePng, {huge, "60000", "60000", "huge"}).ExitCode, 0);
    EXPECT_FALSE(Picture::Open(FolderItem(huge)));
}

TEST(Picture, GraphicsFillsAndDrawsPictures)
{
    Picture canvas(4, 4);
    EXPECT_EQ(at(canvas, 3, 3), qRgb(255, 255, 255)) << "a new picture is white";
    Graphics& g = canvas.Graphics();
    EXPECT_EQ(&g, &canvas.Graphics());
    g.ForeColor = {0, 128, 0};
    g.FillRect(1, 1, 2, 2);
    EXPECT_EQ(at(canvas, 0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(at(canvas, 1, 1), qRgb(0, 128, 0));
    EXPECT_EQ(at(canvas, 2, 2), qRgb(0, 128, 0));
    EXPECT_EQ(at(canvas, 3, 3), qRgb(255, 255, 255));

    Picture dot(1, 1);
    dot.Graphics().ForeColor = {200, 0, 0};
    dot.Graphics().FillRect(0, 0, 1, 1);
    g.DrawPicture(dot, 3, 0);
    EXPECT_EQ(at(canvas, 3, 0), qRgb(200, 0, 0));
    g.DrawPicture(dot, 0, 2, 2, 2, 0, 0, 1, 1);
    EXPECT_EQ(at(canvas, 0, 3), qRgb(200, 0, 0));
    EXPECT_EQ(at(canvas, 1, 2), qRgb(200, 0, 0));
}
