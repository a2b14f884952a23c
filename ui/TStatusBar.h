// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TStatusBar: a status bar of fixed-width panels. Each panel is a QLabel named
// "<bar>.Panel<i>" that shows its text as plain text; the last panel may stretch to the right
// edge.

#include <QFrame>
#include <QString>
#include <vector>

class QLabel;

namespace drevanto {

class TStatusBar : public QFrame {
    Q_OBJECT

  public:
    TStatusBar(const QString& name, const std::vector<int>& widths, bool lastStretches,
               QWidget* parent);
    // Sets a panel's text; setting the text it already shows changes nothing.
    void SetPanelText(int panel, const QString& text);
    QString PanelText(int panel) const;
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    QLabel* Panel(int panel) const;

  private:
    std::vector<QLabel*> panels_;
};

}  // namespace drevanto
