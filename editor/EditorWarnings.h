#pragma once
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "engine/support/WarningCount.h"

class QMessageBox;
class QTimer;

// The editor's warning boxes. A warning opens one "Warning" box; the same
// text reported again while that box waits or is open only raises the count
// the box shows, and after the box is closed it is counted unseen until the
// designer acts again (a key or a click elsewhere): a warning that comes
// every frame is one box, never a stream of them. Boxes open from the event
// loop, never inside the handler that reported (a frame being drawn), and
// do not block it.
//
// The log hands on a text's repeats after its second (Log.h): while a box is
// open the held counts are asked for every second, so the box shows them; a
// count that comes once its warning is forgotten goes to the log, never into
// a box of its own.
class CEditorWarnings : public QObject {
    Q_OBJECT
public:
    enum EState { PENDING, OPEN, CLOSED };
    struct TWarning : TWarningCount {
        EState state = PENDING;
        QPointer<QMessageBox> box;
    };

    // Without boxes shown (tests, VELMORA_NO_MESSAGE_BOXES), each warning is
    // written to the log once, as its box would have been.
    explicit CEditorWarnings(bool showBoxes);
    ~CEditorWarnings() override;

    // One report of the warning channel; the log's " (repeated N more
    // times)" lines add their count to their text's. A count only
    // (isRepeatCount) never opens a box.
    void report(const std::string& line, bool countOnly = false);
    // The text a warning's box shows.
    static std::string boxText(const TWarning& warning);
    const std::vector<TWarning>& getWarnings() const { return warnings; }
    // Whether the held counts are being asked for (a box is open).
    bool isAskingForCounts() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPending();
    void open(TWarning& warning);
    // A designer's action: closed warnings may show again.
    void forgetClosed();
    bool isOwnBox(const QObject* object) const;
    // Every second while a box is open: the counts the log holds.
    void askForCounts();

    bool showBoxes;
    bool scheduled = false;
    std::vector<TWarning> warnings;
    QTimer* countTimer;
};
