/*
 * Shows warnings in boxes that do not block the program, and puts the count of repeats into the
 * box already there. A new warning is listed as pending, a zero timer opens it from the event
 * loop, and closing its box marks the entry closed. Closed entries stay listed until a key or
 * mouse press outside the warning boxes drops them. While a box is open, a timer keeps asking for
 * repeat counts.
 */
#include "editor/EditorWarnings.h"

#include <algorithm>

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "engine/support/Log.h"
#include "platform/MessageBox.h"

namespace {

constexpr const char* kCaption = "Warning";
// The log hands a text on at most once a second.
constexpr int kCountPeriodMs = 1000;

} // namespace

CEditorWarnings::CEditorWarnings(bool showBoxes) : showBoxes(showBoxes), countTimer(new QTimer(this))
{
    qApp->installEventFilter(this);
    countTimer->setInterval(kCountPeriodMs);
    connect(countTimer, &QTimer::timeout, this, &CEditorWarnings::askForCounts);
}

CEditorWarnings::~CEditorWarnings()
{
    for (TWarning& warning : warnings)
        delete warning.box;
}

std::string CEditorWarnings::boxText(const TWarning& warning)
{
    return platform::boxText(warning.boxText());
}

void CEditorWarnings::report(const std::string& line, bool countOnly)
{
    // The video decoder's thread reports too: its warnings wait for the
    // event loop's thread, which owns the boxes.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, line, countOnly] { report(line, countOnly); }, Qt::QueuedConnection);
        return;
    }
    const TWarningCount counted = TWarningCount::fromLine(line);
    if (TWarning* known = countKnownWarning(warnings, counted)) {
        if (known->box)
            known->box->setText(QString::fromLatin1(boxText(*known).c_str()));
        return;
    }
    if (countOnly) {
        // Its box was closed and forgotten: the count is only for the log.
        platform::writeLogEntry(line, kCaption);
        return;
    }
    warnings.push_back({counted, PENDING, nullptr});
    // One timer serves all warnings reported before the event loop gets its turn, so a burst
    // schedules a single round.
    if (!scheduled) {
        scheduled = true;
        QTimer::singleShot(0, this, &CEditorWarnings::showPending);
    }
}

void CEditorWarnings::showPending()
{
    // Cleared first, so that a warning reported from here on schedules a round of its own.
    scheduled = false;
    for (TWarning& warning : warnings)
        if (warning.state == PENDING)
            open(warning);
}

void CEditorWarnings::open(TWarning& warning)
{
    if (!showBoxes) {
        // The platform layer logs the box and shows nothing in this state.
        platform::messageBox(nullptr, boxText(warning), kCaption, MB_OK);
        warning.state = CLOSED;
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, kCaption, QString::fromLatin1(boxText(warning).c_str()),
                                QMessageBox::Ok, QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    // The slot finds its entry by text: the vector may grow or lose entries while the box is up,
    // and a reference to the entry would dangle.
    const std::string text = warning.text;
    connect(box, &QMessageBox::finished, this, [this, text] {
        for (TWarning& closed : warnings)
            if (closed.text == text)
                closed.state = CLOSED;
    });
    warning.box = box;
    warning.state = OPEN;
    // Unlike exec, show returns at once, so showPending can go on to the next warning without a
    // nested event loop.
    box->show();
    countTimer->start();
}

bool CEditorWarnings::isAskingForCounts() const
{
    return countTimer->isActive();
}

void CEditorWarnings::askForCounts()
{
    // The timer stops itself on the first tick that finds no open box; opening another box starts
    // it again.
    if (std::none_of(warnings.begin(), warnings.end(), [](const TWarning& warning) { return warning.state == OPEN; }))
        countTimer->stop();
    else
        releaseWarningRepeats();
}

void CEditorWarnings::forgetClosed()
{
    warnings.erase(std::remove_if(warnings.begin(), warnings.end(),
                                  [](const TWarning& warning) { return warning.state == CLOSED; }),
                   warnings.end());
}

bool CEditorWarnings::isOwnBox(const QObject* object) const
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    const QWidget* window = widget ? widget->window() : nullptr;
    // An entry without a box holds null, and so does `window` for an object that is no widget;
    // without the first test the two would match.
    return std::any_of(warnings.begin(), warnings.end(),
                       [window](const TWarning& warning) { return window && warning.box == window; });
}

bool CEditorWarnings::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress) && !isOwnBox(watched))
        forgetClosed();
    // The press is only observed here and still goes on to its receiver.
    return QObject::eventFilter(watched, event);
}
