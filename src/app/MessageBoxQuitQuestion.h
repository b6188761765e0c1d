#pragma once
// The batch question as a message box, window-modal on the main window: "Продолжить обработку"
// is the default and the escape button, so Return and Escape both keep the batch running.
#include <QObject>
#include <QPointer>

#include "app/QuitQuestion.h"

#include <QMessageBox>
class QWidget;

namespace zr::app {

class MessageBoxQuitQuestion final : public QObject, public QuitQuestion {
    Q_OBJECT
public:
    explicit MessageBoxQuitQuestion(QWidget* window, QObject* parent = nullptr);

    void askDuringBatch(std::function<void(bool stopAndQuit)> answer) override;
    // The box being shown; none while no question is open.
    QMessageBox* openBox() const { return box_; }

private:
    QPointer<QWidget> window_;
    QPointer<QMessageBox> box_;
};

}  // namespace zr::app
