// The application object: errors that reach it through the delivery of an
// event are shown in the top-level report (widgets/guarded.h).
#pragma once

#include <QApplication>

#include "widgets/guarded.h"

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
