// The main window's preview: Play, Pause / Resume and Stop on the media graph,
// the time label that follows the seek bar. The preview only reads the task
// list; it never changes a task.
#include <QLabel>
#include <QToolButton>

#include "widgets/guarded.h"
#include "app/main_form.h"
#include "engine/time_text.h"
#include "preview/ds_track_bar.h"
#include "preview/filter_graph.h"
#include "preview/video_window.h"
#include "widgets/adv_list_view.h"

void TMainForm::ConnectPreviewHandlers() {
    connect(sbtnPlay, &QToolButton::clicked, this, Guarded(this, &TMainForm::sbtnPlayClick));
    connect(sbtnPause, &QToolButton::clicked, this, Guarded(this, &TMainForm::sbtnPauseClick));
    connect(sbtnStop, &QToolButton::clicked, this, Guarded(this, &TMainForm::sbtnStopClick));
    TrackBar->SetOnTimer(Guarded(this, &TMainForm::TrackBarTimer));
}

void TMainForm::sbtnPlayClick() {
    if (ltvTask->RowCount() == 0)
        return;
    if (ltvTask->SelectedCount() == 0)
        ltvTask->SetCurrentRow(0);
    PlaySelectedTask();
}

// Whatever played before is gone: the row's file always starts from its
// beginning, also when it was the one playing or paused.
void TMainForm::PlaySelectedTask() {
    const int index = ltvTask->FirstSelected();
    if (index < 0)
        return;
    ltvItemData task;
    ReadItemData(index, kFieldInputFile, task);
    if (!FilterGraph->Active()) {
        FilterGraph->SetActive(true);
        // Without a sound device the sound is discarded; the preview says so
        // once, where the time is shown, rather than with a box on every play.
        if (!FilterGraph->HasSoundDevice()) {
            const QString note = QStringLiteral("No sound device: the preview plays without sound.");
            labPreviewTime->setToolTip(note);
            labPreviewTime->setAccessibleDescription(note);
        }
    }
    FilterGraph->ClearGraph();
    FilterGraph->RenderFile(task.InputFile);
    FilterGraph->Play();
}

void TMainForm::sbtnPauseClick() {
    switch (FilterGraph->GraphState()) {
        case TGraphState::Playing:
            FilterGraph->Pause();
            break;
        case TGraphState::Paused:
            FilterGraph->Play();
            break;
        default:
            break;
    }
}

void TMainForm::sbtnStopClick() {
    FilterGraph->Stop();
}

void TMainForm::TrackBarTimer(TDSTrackBar*, uint32_t, uint32_t) {
    labPreviewTime->setText(QString::fromStdString(FormatSeconds(TrackBar->value())));
}
