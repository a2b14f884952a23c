// SPDX-License-Identifier: GPL-3.0-or-later
#include "TStatusBar.h"

#include <QHBoxLayout>
#include <QLabel>

namespace drevanto {

TStatusBar::TStatusBar(const QString& name, const std::vector<int>& widths, bool lastStretches,
                       QWidget* parent)
    : QFrame(parent) {
    setObjectName(name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(name + QStringLiteral(".Panel") + QString::number(i));
        panel->setTextFormat(Qt::PlainText);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setIndent(2);
        const bool stretch = lastStretches && i + 1 == widths.size();
        if (stretch) {
            panel->setMinimumWidth(widths[i]);
        } else {
            panel->setFixedWidth(widths[i]);
        }
        layout->addWidget(panel, stretch ? 1 : 0);
        panels_.push_back(panel);
    }
    if (!lastStretches) layout->addStretch(1);
}

void TStatusBar::SetPanelText(int panel, const QString& text) {
    QLabel* label = Panel(panel);
    if (label != nullptr && label->text() != text) label->setText(text);
}

QString TStatusBar::PanelText(int panel) const {
    const QLabel* label = Panel(panel);
    return label != nullptr ? label->text() : QString();
}

QLabel* TStatusBar::Panel(int panel) const {
    if (panel < 0 || panel >= PanelCount()) return nullptr;
    return panels_[static_cast<std::size_t>(panel)];
}

}  // namespace drevanto
