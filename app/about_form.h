// The About window: the product name, "Version " and the version text, and
// links opened through the shell. It disables the main window while shown.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    TAboutForm(QWidget* mainWindow, const QString& productName, const QString& versionText);
    QLabel* labPicture = nullptr;  // the program's picture, as on its window
    QLabel* labProduct = nullptr;
    QLabel* labVersion = nullptr;
    QLabel* labLink = nullptr;
    QPushButton* btnOK = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* mainWindow_;
};
