/*
 * Turns a game path into an absolute file path, and passes such a path to the desktop as a file
 * URL or puts it into the failure message.
 */
#include "editor/ScriptEditor.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "engine/support/FileUtils.h"

std::string absoluteScriptPath(const std::string& gamePath)
{
    return QFileInfo(QString::fromStdString(resolvePath(gamePath))).absoluteFilePath().toStdString();
}

bool launchScriptEditor(const std::string& absolutePath)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(absolutePath)));
}

std::string scriptNotOpenedText(const std::string& absolutePath)
{
    return "No program was found to edit the script. It is " + absolutePath;
}
