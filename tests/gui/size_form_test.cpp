// The custom video size dialog, opened by choosing "Custom Size": what OK
// writes into the "Video Size" row, what it refuses, and what every other way
// of closing leaves there.
#include "app/size_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "profile_fixture.h"

namespace {

// The Film profile loaded and shown, "Custom Size" chosen in "Video Size".
class SizeDialog : public ::testing::Test {
public:
    void SetUp() override {
        b.AddProfile("Film.apf", kFilm);
        b.Start();
        b.ShowMain();
        b.Select("Film");
        ASSERT_EQ(Video()->Key(kSizeRow), "Video Size");
        Open();
    }

    TValueListEditor* Video() const { return b.main().vleVideo; }
    TSizeForm& Dialog() const { return b.size(); }

    void Open() {
        ChooseCaption(Video(), kSizeRow, "Custom Size");
        ASSERT_TRUE(Dialog().isVisible());
        ASSERT_FALSE(b.main().isEnabled());
    }
    static void Type(QLineEdit* edit, const char* text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void ClickOK() { QTest::mouseClick(Dialog().btnOK, Qt::LeftButton); }

    static constexpr int kSizeRow = 1;
    ProfileBench b;
};

}  // namespace

TEST_F(SizeDialog, OkWritesWidthByHeightAndTheRunPassesIt) {
    EXPECT_TRUE(Dialog().edtWidth->text().isEmpty());  // the first opening
    const QPoint off = Dialog().frameGeometry().center() - b.main().frameGeometry().center();
    EXPECT_LE(off.manhattanLength(), 2) << "centred on the main window";
    Type(Dialog().edtWidth, "640");
    Type(Dialog().edtHeight, "480");
    ClickOK();
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_TRUE(b.main().isEnabled());
    EXPECT_EQ(Video()->Value(kSizeRow), "640x480");  // closing did not revert it
    EXPECT_TRUE(b.desktop.boxes.empty());
    // The cell shows the size at once, not a drop-down list without a caption;
    // opened again, the list shows it too.
    EXPECT_EQ(Video()->InPlaceEditor(), nullptr);
    QTest::mouseClick(Video()->viewport(), Qt::LeftButton, {}, CellCenter(Video(), kSizeRow, 1));
    QTest::keyClick(Video(), Qt::Key_Down, Qt::AltModifier);
    auto* list = qobject_cast<QComboBox*>(Video()->InPlaceEditor());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(list->placeholderText(), "640x480");
    QTest::keyClick(list->view(), Qt::Key_Escape);
    EXPECT_EQ(Video()->Value(kSizeRow), "640x480");

    ASSERT_TRUE(b.main().PrepareProfileArguments());
    EXPECT_EQ(b.main().ProfileArguments,
              " -vcodec libx264 -s 640x480 -r 25 -b:v 768k -acodec aac -vol 256");

    // The next opening shows what was typed before.
    ChooseCaption(Video(), kSizeRow, "320x240");
    EXPECT_FALSE(Dialog().isVisible());
    Open();
    EXPECT_EQ(Dialog().edtWidth->text(), "640");
    EXPECT_EQ(Dialog().edtHeight->text(), "480");
}

// Only sizes the encoders take: whole numbers from 16 to 8192, odd ones
// rounded up to even and shown so.
TEST_F(SizeDialog, SizesTheEncodersRefuseAreRefused) {
    const struct {
        const char* width;
        const char* height;
        const char* refusal;  // the caption of the message; null: accepted
        const char* row;      // the row after OK
    } cases[] = {
        {"", "", "Incorrect Width", "Custom Size"},
        {"abc", "480", "Incorrect Width", "Custom Size"},
        {"0", "0", "Incorrect Width", "Custom Size"},
        {"-320", "+240", "Incorrect Width", "Custom Size"},
        {"100000", "100000", "Incorrect Width", "Custom Size"},
        {"15", "480", "Incorrect Width", "Custom Size"},
        {"$280", "0x1E0", "Incorrect Width", "Custom Size"},
        {"640.5", "480", "Incorrect Width", "Custom Size"},
        {"640", "", "Incorrect Height", "Custom Size"},
        {"640", "4 80", "Incorrect Height", "Custom Size"},
        {"640", "8193", "Incorrect Height", "Custom Size"},
        {"640", "480x", "Incorrect Height", "Custom Size"},
        {" 640", "480 ", nullptr, "640x480"},
        {"321", "241", nullptr, "322x242"},
        {"16", "8192", nullptr, "16x8192"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("width \"") + c.width + "\", height \"" + c.height + "\"");
        if (!Dialog().isVisible())
            Open();
        b.desktop.boxes.clear();
        Type(Dialog().edtWidth, c.width);
        Type(Dialog().edtHeight, c.height);
        ClickOK();
        EXPECT_EQ(Video()->Value(kSizeRow), c.row);
        if (!c.refusal) {
            EXPECT_TRUE(b.desktop.boxes.empty());
            EXPECT_FALSE(Dialog().isVisible());
            // The edits show the size as it is used.
            EXPECT_EQ(Dialog().edtWidth->text() + "x" + Dialog().edtHeight->text(), c.row);
            continue;
        }
        ASSERT_EQ(b.desktop.boxes.size(), 1u);
        const RecordedBox& box = b.desktop.boxes[0];
        const bool width = std::string(c.refusal) == "Incorrect Width";
        EXPECT_EQ(box.caption, c.refusal);
        EXPECT_EQ(box.text, width ? "Please specify a proper width for output videos."
                                  : "Please specify a proper height for output videos.");
        EXPECT_EQ(box.icon, MsgIcon::Information);
        EXPECT_EQ(box.buttons, MsgButtons::OK);
        EXPECT_TRUE(Dialog().isVisible());
        EXPECT_FALSE(b.main().isEnabled());
        EXPECT_EQ(Dialog().focusWidget(), width ? Dialog().edtWidth : Dialog().edtHeight);
    }
}

TEST_F(SizeDialog, EveryOtherCloseFallsBackToOriginalSize) {
    const struct {
        const char* how;
        void (*close)(TSizeForm&);
    } cases[] = {
        {"Cancel", [](TSizeForm& d) { QTest::mouseClick(d.btnCancel, Qt::LeftButton); }},
        {"close box", [](TSizeForm& d) { d.close(); }},
        {"Escape", [](TSizeForm& d) { QTest::keyClick(d.edtWidth, Qt::Key_Escape); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        if (!Dialog().isVisible())
            Open();
        Type(Dialog().edtWidth, "800");  // typed, never confirmed
        Type(Dialog().edtHeight, "600");
        c.close(Dialog());
        EXPECT_FALSE(Dialog().isVisible());
        EXPECT_TRUE(b.main().isEnabled());
        EXPECT_EQ(Video()->Value(kSizeRow), "Original Size");
    }
    EXPECT_TRUE(b.desktop.boxes.empty());
    ASSERT_TRUE(b.main().PrepareProfileArguments());
    EXPECT_EQ(b.main().ProfileArguments, " -vcodec libx264 -r 25 -b:v 768k -acodec aac -vol 256");
}
