// Takes the help page's pictures of the windows: the real windows over an
// application folder with the shipped profiles and the real ffmpeg, three
// generated clips in the task list, one run under way. Run it on a display
// (Xvfb) so the pictures show what a user sees:
//   xvfb-run -s '-screen 0 1280x800x24' build/tests/quillon_help_pictures data/help
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QTabWidget>
#include <cstdio>
#include <filesystem>

#include "app/log_form.h"
#include "support/app_dir.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "widgets/adv_list_view.h"
#include "widgets/app_icon.h"
#include "widgets/skin.h"

namespace fs = std::filesystem;

namespace {

QString g_outDir;

void Settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool Picture(QWidget& w, const char* name) {
    Settle(300);
    const QString path = g_outDir + "/" + name;
    if (!w.grab().save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool MakeClip(const std::string& ffmpeg, const std::string& path, const char* size) {
    return QProcess::execute(QString::fromStdString(ffmpeg),
                             {"-v", "error", "-y", "-f", "lavfi", "-i",
                              QStringLiteral("testsrc=duration=20:size=%1:rate=25").arg(size),
                              "-f", "lavfi", "-i", "sine=duration=20", "-c:v", "mpeg4", "-q:v",
                              "5", "-c:a", "aac", QString::fromStdString(path)}) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder for the pictures>\n", argv[0]);
        return 2;
    }
    ApplySkin(app);
    QApplication::setWindowIcon(AppIcon());
    g_outDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_outDir);
    const std::string ffmpeg = SystemFfmpegPath();
    if (ffmpeg.empty()) {
        std::fprintf(stderr, "ffmpeg is needed\n");
        return 1;
    }

    TempDir tmp;
    RecordingDesktop desktop;  // the end message is recorded, not shown
    const std::string appDir = MakeAppDir(tmp, ffmpeg);
    const fs::path data = fs::path(QUILLON_SOURCE_DIR) / "data";
    fs::copy_file(data / "Preferences.ini", appDir + "Preferences.ini");
    for (const auto& e : fs::directory_iterator(data / "Profiles"))
        fs::copy_file(e.path(), appDir + "Profiles/" + e.path().filename().string());
    const std::string videos = tmp.file("Videos");
    fs::create_directories(videos);
    fs::create_directories(tmp.file("Converted"));
    QStringList clips;
    for (const auto& [name, size] : {std::pair{"Holiday.avi", "640x360"},
                                     std::pair{"Concert.mov", "480x270"},
                                     std::pair{"Interview.mp4", "320x240"}}) {
        const std::string path = videos + "/" + name;
        if (!MakeClip(ffmpeg, path, size))
            return 1;
        clips << QString::fromStdString(path);
    }

    Program p(appDir, clips);
    TMainForm& f = *p.main;
    f.resize(1000, 640);
    f.edtOutputdir->setText(QString::fromStdString(tmp.file("Converted") + "/"));
    f.ltvTask->SetRowSelected(0, true);
    bool ok = Picture(f, "main-window.png");

    f.tbtnStartClick();
    Settle(1500);
    ok = Picture(f, "main-window-running.png") && ok;
    WaitUntilIdle(f, 120000);

    p.setting->show();
    p.setting->pgcSetting->setCurrentIndex(0);
    ok = Picture(*p.setting, "settings-general.png") && ok;
    p.setting->close();
    // The Profiles page as the main window's Setting button opens it: on the
    // profile in use, its values in the three editors.
    p.setting->ShowProfilePage(f.cmbProfile->currentIndex());
    ok = Picture(*p.setting, "settings-profiles.png") && ok;
    p.setting->close();

    p.size->show();
    ok = Picture(*p.size, "custom-size.png") && ok;
    p.size->close();

    p.about->show();
    ok = Picture(*p.about, "about.png") && ok;
    p.about->close();

    TLogForm log(&f);
    log.ShowTask(QStringLiteral("Concert.mov"),
                 QStringLiteral("Unknown encoder 'libfoo'"),
                 QStringLiteral("ffmpeg version 5.1.6-0+deb12u1\n...\nUnknown encoder 'libfoo'\n"));
    ok = Picture(log, "task-log.png") && ok;
    log.close();
    f.close();
    Settle(200);
    return ok ? 0 : 1;
}
