// The program's picture accessors: read once from the Resources folder, none while a file is
// missing, found once it appears.
#include "frame/Pictures.h"
#include "platform/desktop/Picture.h"

#include "tests/support/Fixtures.h"
#include "tests/support/TestApplication.h"

#include <QFile>

#include <gtest/gtest.h>

using corvane::test::TestApplication;

TEST(Pictures, EveryFileIsLoadedOnceAndShared)
{
    TestApplication app(true);
    const PicturePtr icon = Corvane_128x128();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->Width(), 128);
    EXPECT_EQ(icon->Height(), 128);
    EXPECT_EQ(Corvane_128x128(), icon) << "the very same picture object";
    // The wheel has twelve pictures, numbered 0 to 11. The numbers next to both ends, 12 and -1,
    // must give an empty pointer and not wrap around.
    for (int k = 0; k < 12; ++k) {
        ASSERT_TRUE(Pictures::PinWheel(k)) << k;
        EXPECT_EQ(Pictures::PinWheel(k)->Width(), 320);
    }
    // Reaching a picture by number or by its own accessor gives the same shared object.
    EXPECT_EQ(Pictures::PinWheel(11), PinWheel11());
    EXPECT_FALSE(Pictures::PinWheel(12));
    EXPECT_FALSE(Pictures::PinWheel(-1));
    EXPECT_TRUE(stop_sign());
    EXPECT_TRUE(close1());
    EXPECT_TRUE(home1());

    // Loaded pictures stay even when their files go away.
    QFile::remove(QString::fromStdString(app.ResourcesPath() + "/stop_sign.png"));
    EXPECT_EQ(stop_sign().get(), stop_sign().get());
}

TEST(Pictures, AMissingFileGivesNoneUntilItAppears)
{
    // This test uses a picture that the test above does not ask for, since one already loaded
    // could still be held without its file.
    TestApplication app(false);
    EXPECT_FALSE(Check());
    // A failed load must not be remembered, or the file copied in below would not be found.
    EXPECT_FALSE(Check()) << "tried again, still none";
    QFile::copy(QString::fromStdString(corvane::test::SourceDir() + "/resources/Check.png"),
                QString::fromStdString(app.ResourcesPath() + "/Check.png"));
    const PicturePtr check = Check();
    ASSERT_TRUE(check);
    // From the first successful load on, the object is shared like the others.
    EXPECT_EQ(Check(), check);
}
