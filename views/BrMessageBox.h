#pragma once

#include "views/FrameLessDialog.h"

#include <memory>

namespace Ui {
class BrMessageBox;
}

// The modal alert that tells how many client machines report changed
// hardware. OK accepts; the title bar's close button and Escape reject.
// Closing it never ends the application, and it never refuses the close
// that the end of the session asks of every window.
class BrMessageBox : public FrameLessDialog {
    Q_OBJECT

public:
    explicit BrMessageBox(QWidget* parent);
    ~BrMessageBox() override;

    // Shows `title` and the message for `count`, centred over the top-level
    // window and kept above other windows. Run exec() afterwards.
    void setMessage(const QString& title, int count);
    // The count of the last setMessage; 0 before the first.
    int changedCount() const { return m_changedCount; }
    void setButtonTexts(const QString& ok, const QString& cancel);

private:
    void buildContent(const QString& title, int count);
    // Lets the content label wrap, and widen, when the text is wider than it.
    void fitContent();

    std::unique_ptr<Ui::BrMessageBox> m_ui;
    int m_changedCount;
};
