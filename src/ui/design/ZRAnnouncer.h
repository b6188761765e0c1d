#pragma once
// Short messages a control asks the workspace to show ("«Кожа»: настройки по умолчанию ·
// Ctrl+Z — вернуть"): one process-wide announcer whose signal carries the text.
#include <QObject>
#include <QString>

namespace zr::ui::design {

class ZRAnnouncer final : public QObject {
    Q_OBJECT
public:
    static ZRAnnouncer& shared();
    void announce(const QString& text) { emit announced(text); }

signals:
    void announced(const QString& text);

private:
    ZRAnnouncer() = default;
};

}  // namespace zr::ui::design
