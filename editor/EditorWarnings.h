#pragma once
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

class QMessageBox;

// The editor's warning boxes. A warning opens one "Warning" box; the same
// text reported again while that box waits or is open only raises the count
// the box shows, and after the box is closed it is counted unseen until the
// designer acts again (a key or a click elsewhere): a warning that comes
// every frame is one box, never a stream of them. Boxes open from the event
// loop, never inside the handler that reported (a frame being drawn), and
// do not block it.
class CEditorWarnings : public QObject {
    Q_OBJECT
public:
    enum EState { PENDING, OPEN, CLOSED };
    struct TWarning {
        std::string text;
        unsigned long count = 0;
        EState state = PENDING;
        QPointer<QMessageBox> box;
    };

    // Without boxes shown (tests, VELMORA_NO_MESSAGE_BOXES), each warning is
    // written to the log once, as its box would have been.
    explicit CEditorWarnings(bool showBoxes);
    ~CEditorWarnings() override;

    // One report of the warning channel; the log's " (repeated N more
    // times)" lines add their count to their text's.
    void report(const std::string& line);
    // The text a warning's box shows.
    static std::string boxText(const TWarning& warning);
    const std::vector<TWarning>& getWarnings() const { return warnings; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPending();
    void open(TWarning& warning);
    // A designer's action: closed warnings may show again.
    void forgetClosed();
    bool isOwnBox(const QObject* object) const;

    bool showBoxes;
    bool scheduled = false;
    std::vector<TWarning> warnings;
};
