// A progress bar in a colour the function chooses (blue while working, red after a failure) whose
// percentage stays readable wherever the bar has reached: light text over the bar, dark text beside it.
#pragma once

#include <QColor>
#include <QProgressBar>

class CColorBar : public QProgressBar {
  public:
    explicit CColorBar(QWidget* parent = nullptr);
    void SetBarColor(const QColor& color);
    // The text colour that reads on a background: white on dark colours, black on light ones.
    static QColor TextOn(const QColor& background);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor color_{Qt::blue};
};
