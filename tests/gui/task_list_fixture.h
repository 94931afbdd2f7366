// The main window with the stand-in transcoder behind it, shown offscreen,
// and the moves a user makes on its task list and per-task editor.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/task_record.h"
#include "support/app_dir.h"
#include "support/standin_script.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "widgets/adv_list_view.h"
#include "widgets/value_list_editor.h"

class TaskListFixture : public ::testing::Test {
public:
    TempDir tmp;
    RecordingDesktop desktop;
    std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    std::unique_ptr<Program> program;

    // Builds and shows the windows; with a script, the stand-in follows it.
    void Start(const StandinScript* script = nullptr) {
        if (script)
            script->WriteTo(app + kStandinScriptName);
        program = std::make_unique<Program>(app);
        main().show();
        main().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main()));
        main().OutputExtension.clear();  // no profile loaded
    }
    void SetUp() override { Start(); }

    TMainForm& main() { return *program->main; }
    TAdvListView& list() { return *program->main->ltvTask; }
    TValueListEditor& vle() { return *program->main->vleOutput; }

    // A file in the temporary folder (created, with some bytes).
    std::string File(const std::string& name) {
        const std::string path = tmp.file(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteTextFile(path, "video");
        return path;
    }
    // Adds files as tasks the way a drop does.
    void Add(std::initializer_list<const char*> names) {
        std::vector<std::string> paths;
        for (const char* n : names)
            paths.push_back(File(n));
        Drop(paths);
    }
    void Add(const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const std::string& n : names)
            paths.push_back(File(n));
        Drop(paths);
    }

    std::vector<std::string> Captions() {
        std::vector<std::string> c;
        for (int r = 0; r < list().RowCount(); ++r)
            c.push_back(ExtractName(main().Tasks.At(r).input));
        return c;
    }
    std::vector<int> Selected() {
        std::vector<int> rows;
        for (int r = 0; r < list().RowCount(); ++r)
            if (list().IsRowSelected(r))
                rows.push_back(r);
        return rows;
    }
    static std::string ExtractName(const std::string& path) {
        return std::filesystem::path(path).filename().string();
    }
    ltvItemData Task(int row) {
        ltvItemData r;
        main().ReadItemData(row, kFieldAll, r);
        return r;
    }

    // Mouse clicks on rows: a plain click selects one row, Ctrl adds or removes.
    QPoint RowPoint(int row) { return list().RowRect(row).center(); }
    void ClickRow(int row, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(list().viewport(), Qt::LeftButton, mods, RowPoint(row));
    }
    void SelectRows(std::initializer_list<int> rows) {
        bool first = true;
        for (int r : rows) {
            ClickRow(r, first ? Qt::KeyboardModifiers() : Qt::ControlModifier);
            first = false;
        }
    }
    // A button pressed; what it adds is in the list when this returns.
    void Press(QToolButton* b) {
        QTest::mouseClick(b, Qt::LeftButton);
        WaitForAdding(main());
    }

    // Files dropped from the desktop onto the main window.
    static QMimeData* UrlsOf(const std::vector<std::string>& paths) {
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        for (const auto& p : paths)
            urls << QUrl::fromLocalFile(QString::fromStdString(p));
        mime->setUrls(urls);
        return mime;
    }
    // A drag enters the window, then the files are let go; true when the
    // drop was taken.
    static bool DropOn(QWidget* window, const std::vector<std::string>& paths) {
        std::unique_ptr<QMimeData> mime(UrlsOf(paths));
        QDragEnterEvent enter(QPoint(100, 150), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(window, &enter);
        QDropEvent drop(QPointF(100, 150), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(window, &drop);
        return enter.isAccepted() && drop.isAccepted();
    }
    bool Drop(const std::vector<std::string>& paths) {
        const bool taken = DropOn(&main(), paths);
        WaitForAdding(main());
        return taken;
    }

    // The editor's values.
    std::string Value(const char* key) { return vle().Values(key).toStdString(); }
    std::vector<std::string> EditorValues() {
        return {Value("New Filename"), Value("Start Time"), Value("End Time")};
    }
    QPoint EditorCell(int row) { return vle().visualRect(vle().model()->index(row, 1)).center(); }
    // Types `text` over the value of editor row `row`, and leaves the cell as a
    // user does, with Enter, unless `enter` is false.
    void Type(int row, const QString& text, bool enter = true) {
        QTest::mouseClick(vle().viewport(), Qt::LeftButton, {}, EditorCell(row));
        if (!vle().InPlaceEditor())  // a press on a cell that was not current
            QTest::mouseClick(vle().viewport(), Qt::LeftButton, {}, EditorCell(row));
        auto* editor = qobject_cast<QLineEdit*>(vle().InPlaceEditor());
        ASSERT_NE(editor, nullptr) << "no editor for row " << row;
        editor->selectAll();
        QTest::keyClicks(editor, text);
        if (enter) {
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents();
        }
    }
};
