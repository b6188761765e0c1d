/*
 * Places the main window at start, brings it forward on request and passes close requests to its
 * owner. The constructor applies the frame that saveFrame stored under the same key, and falls
 * back to the default placement when there is none, it cannot be read or it does not lie wholly on
 * one screen. With a close handler set, a close event is ignored and the handler called instead.
 */
#include "app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include <string>

#include "platform/UserDefaults.h"
#include "ui/design/ApplicationIcon.h"
#include "ui/design/ZRPalette.h"

namespace zr::app {
namespace {

// Whether the window's whole frame lies on one screen's available area.
bool fitsAScreen(const QRect& frame) {
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(frame)) return true;
    return false;
}

}  // namespace

MainWindow::MainWindow(platform::UserDefaults& defaults, QWidget* parent) : QMainWindow(parent), defaults_(defaults) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(tr("Zorvika Davurod AI"));
    setWindowIcon(ui::design::applicationIcon());
    // Set before the placement below, since placeByDefault reads minimumSize().
    setMinimumSize(minimumWidth, minimumHeight);
    QPalette base = palette();
    const QColor grey = ui::design::ZRPalette::base();
    base.setColor(QPalette::Window, grey);
    setPalette(base);
    setAutoFillBackground(true);

    bool restored = false;
    if (const auto saved = defaults_.data(frameKey)) {
        // The frame is tested after it has been applied, because the saved bytes are readable only
        // to restoreGeometry.
        restored = restoreGeometry(QByteArray::fromStdString(*saved)) && fitsAScreen(frameGeometry());
    }
    if (!restored) placeByDefault();
}

MainWindow::~MainWindow() = default;

void MainWindow::placeByDefault() {
    // A restored but refused frame may have left the window maximised or full screen, where the
    // size set below would not show.
    setWindowState(Qt::WindowNoState);
    QSize size(defaultWidth, defaultHeight);
    QRect available(0, 0, defaultWidth, defaultHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        available = screen->availableGeometry();
        // The minimum wins over the screen: an available area of 1024 by 600 first bounds the size
        // to that, then it grows to 1080 by 680.
        size = size.boundedTo(available.size()).expandedTo(minimumSize());
    }
    resize(size);
    // On an available area of 1920 by 1080 at the origin the centre is (959, 539), so a 1440 by
    // 900 window goes to (239, 89).
    move(available.center() - QPoint(size.width() / 2, size.height() / 2));
}

void MainWindow::show() {
    if (!activationToken_.isEmpty()) {
        if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
            qputenv("XDG_ACTIVATION_TOKEN", activationToken_);
        // Cleared on other platforms too, so that one start's token is not used for a later show.
        activationToken_.clear();
    }
    // Only the minimised bit is taken away, so a maximised window comes back maximised.
    if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    QMainWindow::show();
    raise();
    activateWindow();
}

void MainWindow::requestAttention() { QApplication::alert(this); }

void MainWindow::saveFrame() {
    const QByteArray frame = saveGeometry();
    // The length is passed along because the bytes can contain zeros, at which a plain C string
    // would end.
    defaults_.setData(frameKey, std::string_view(frame.constData(), std::size_t(frame.size())));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closeHandler_) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The handler decides; the window stays until the quit path ends the application.
    event->ignore();
    closeHandler_();
}

}  // namespace zr::app

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_MainWindow.cpp"
