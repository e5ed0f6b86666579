#pragma once
#include <string>

#include <QDialog>

#include "engine/Engine/Engine.h"

class QComboBox;
class QListWidget;
class QPushButton;

// The editor's output console ("Console"): a modeless window that lists every
// progress text the engine reports (it is the engine's progress observer
// while it lives, unless another observer replaces it) and runs Lua lines
// typed in its command box. The box's list is the history: each command once,
// newest first. Tab completes the last word from the engine console's words,
// stepping through the candidates on repeated presses.
class CDlgProgress : public QDialog, public CEngine::CProgressObserver {
    Q_OBJECT
public:
    static constexpr int kMaxCommandLength = 256;

    explicit CDlgProgress(QWidget* parent);

    // Adds the text as the last line and shows it at once.
    void step(const std::string& text) override;
    void progress(int, int) override {}
    // Runs the command box's text (the Execute button and Enter).
    void execute();

    QListWidget* getOutput() const { return output; }
    QComboBox* getCommandBox() const { return commandBox; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void completeCommand();

    QListWidget* output;
    QComboBox* commandBox;
    QPushButton* executeButton;
    int completionCounter = 0;
};
