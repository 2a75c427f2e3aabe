#pragma once
// Whether the captions of a window's controls show whole in the fonts the renderer gives them:
// a static text wrapped within its box and not taller than it, a push button's caption inside
// its edge and padding, a check box's or radio button's indicator and caption within its width.
#include "platform/graphics/renderer.hpp"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <string>
#include <vector>

namespace gui_test {

inline std::vector<std::string> captions_that_do_not_fit(const platform::graphics::Renderer& renderer,
                                                         const platform::graphics::Graphics& g,
                                                         platform::graphics::Handle figure) {
    std::vector<std::string> out;
    for (auto h : g.allchild(figure)) {
        QWidget* w = renderer.widget(h);
        if (!w) continue;
        QFontMetrics metrics(w->font());
        auto report = [&](const QString& caption, QSize needed) {
            out.push_back(g.get_text(figure, "Name") + ": \"" + caption.toStdString() + "\" needs " +
                          std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + " in " +
                          std::to_string(w->width()) + "x" + std::to_string(w->height()));
        };
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().trimmed().isEmpty()) continue;
            QRect r = metrics.boundingRect(QRect(0, 0, w->width(), 100000), Qt::TextWordWrap | Qt::AlignLeft,
                                           label->text());
            if (r.width() > w->width() || r.height() > w->height()) report(label->text(), r.size());
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            // The face's 2-pixel edge and 1-pixel padding on each side.
            QSize needed(metrics.horizontalAdvance(button->text()) + 6, metrics.height());
            if (needed.width() > w->width() || needed.height() > w->height()) report(button->text(), needed);
        } else if (auto* check = qobject_cast<QAbstractButton*>(w)) {
            QSize needed = check->sizeHint();
            if (check->text().isEmpty()) continue;
            if (needed.width() > w->width()) report(check->text(), needed);
        }
    }
    return out;
}

}  // namespace gui_test
