/*
 * Builds the "Process" dialog: one Stop button in a vertical layout, kept in btnStop, with its
 * object name and accessible name set.
 */
#include "app/process_form.h"

#include <QPushButton>
#include <QVBoxLayout>

TProcessForm::TProcessForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ProcessForm"));
    setWindowTitle(QStringLiteral("Process"));
    auto* v = new QVBoxLayout(this);
    btnStop = new QPushButton(QStringLiteral("Stop"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setAccessibleName(QStringLiteral("Stop"));
    v->addWidget(btnStop);
}
