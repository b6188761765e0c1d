/*
 * Asks whether to stop a running batch and quit, without blocking the caller: askDuringBatch opens
 * the box and returns, and the callback gets the answer later, when the box finishes.
 */
#include "app/MessageBoxQuitQuestion.h"

#include <QMessageBox>
#include <QPushButton>

#include "ui/design/FocusReturn.h"

namespace zr::app {

MessageBoxQuitQuestion::MessageBoxQuitQuestion(QWidget* window, QObject* parent) : QObject(parent), window_(window) {}

void MessageBoxQuitQuestion::askDuringBatch(std::function<void(bool stopAndQuit)> answer) {
    auto* box = new QMessageBox(window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(tr("Идёт пакетная обработка"));
    box->setInformativeText(tr("Если выйти сейчас, оставшиеся фото не будут обработаны. Уже готовые сохранятся."));
    QPushButton* keep = box->addButton(tr("Продолжить обработку"), QMessageBox::RejectRole);
    QPushButton* stop = box->addButton(tr("Остановить и выйти"), QMessageBox::DestructiveRole);
    keep->setObjectName(QStringLiteral("keepProcessing"));
    stop->setObjectName(QStringLiteral("stopAndQuit"));
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    // The clicked button is compared with the stop button, so closing the box in another way
    // answers false. With the box as context, the connection and the stored callback end with it.
    connect(box, &QDialog::finished, box,
            [box, stop, answer = std::move(answer)](int) { answer(box->clickedButton() == stop); });
    ui::design::returnFocusAfter(*box, window_);
    // A QPointer: it turns null once the closed box is deleted, and openBox then reports no
    // question.
    box_ = box;
    box->open();
}

}  // namespace zr::app

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_MessageBoxQuitQuestion.cpp"
