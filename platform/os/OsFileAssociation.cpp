// A file type's association with the program in the user's shared MIME data
// and default applications: written, checked, and the Exec line quoted.

#include "OsFileAssociation.h"

#include "RtlFileReplacement.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <optional>

namespace {

// A file type is tied to a program through the freedesktop.org files: a MIME package holding the
// glob, a desktop entry holding the Exec line, and a mimeapps.list naming the default. The check
// looks for the glob in the MIME data, then goes through the mimeapps.list files by precedence
// until one settles the default, and compares that entry's program with ours by canonical path.
// Writing happens only when this check fails, or when a caller asks for it directly. Folders are
// worked out from the XDG variables at each use, so no state is kept between calls.
QString BaseFolder(const char *AVariable, const QString &ADefault)
{
    const QString value = qEnvironmentVariable(AVariable);
    return !value.isEmpty() && QDir::isAbsolutePath(value) ? value : ADefault;
}

// Relative parts are dropped, and the default applies only when nothing is left:
// "share:/opt/share" gives just "/opt/share".
QStringList FolderList(const char *AVariable, const QStringList &ADefault)
{
    QStringList result;
    for (const QString &part : qEnvironmentVariable(AVariable).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(part))
            result.append(part);
    return result.isEmpty() ? ADefault : result;
}

QString DataHome() { return BaseFolder("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share")); }
QString ConfigHome() { return BaseFolder("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config")); }
QStringList DataDirs()
{
    return FolderList("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
}
QStringList ConfigDirs() { return FolderList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")}); }

// Lower case, because the names become file name prefixes: "A:B" leads to a-mimeapps.list and then
// b-mimeapps.list, in that order of preference.
QStringList CurrentDesktops()
{
    QStringList result;
    for (const QString &d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        result.append(d.toLower());
    return result;
}

// A key file (desktop entry, mimeapps.list): groups of Key=Value lines.
// nullopt for a file that cannot be read or is not a key file.
using TKeyFile = QHash<QString, QHash<QString, QString>>;

std::optional<TKeyFile> ReadKeyFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QString text = QString::fromUtf8(bytes);
    // Invalid UTF-8 turns into replacement characters when decoded, so encoding the text again no
    // longer gives the same bytes.
    if (text.toUtf8() != bytes)
        return std::nullopt;
    TKeyFile groups;
    QString group;
    bool inGroup = false;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[')) {
            // Fewer than three characters means an empty name, as in "[]".
            if (!trimmed.endsWith(u']') || trimmed.size() < 3)
                return std::nullopt;
            group = trimmed.mid(1, trimmed.size() - 2);
            inGroup = true;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // An entry before the first group, a line without '=' or one with nothing before it
        // rejects the whole file, not just the line.
        if (!inGroup || eq <= 0)
            return std::nullopt;
        const QString key = line.left(eq).trimmed();
        // Only blanks in front of the value are dropped; those at its end belong to it.
        QString value = line.mid(eq + 1);
        while (value.startsWith(u' ') || value.startsWith(u'\t'))
            value.remove(0, 1);
        QHash<QString, QString> &entries = groups[group];
        // The first of duplicate keys wins. A group header that comes twice adds to the same
        // group.
        if (!entries.contains(key))
            entries.insert(key, value);
    }
    return groups;
}

// Brings two spellings of a program to one form: a bare name is looked up in PATH and symbolic
// links are resolved. A program that does not exist gives an empty string, which callers must not
// take for a match.
QString CanonicalProgram(const QString &AProgram)
{
    if (AProgram.isEmpty())
        return QString();
    QString path = AProgram;
    if (!QDir::isAbsolutePath(path))
        path = QStandardPaths::findExecutable(path);
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

bool GlobMatches(const QString &AGlob, const QString &AType, const TOsFileAssociation &A)
{
    // The pattern ignores case, so "*.ABC" matches "*.abc"; the type must be equal exactly.
    return AType == A.MimeType && AGlob.compare(A.Pattern, Qt::CaseInsensitive) == 0;
}

// Whether a line of the file (comments and blank lines left out) makes
// AMatch true; nullopt when the file cannot be opened.
template <class TMatch>
std::optional<bool> AnyLine(const QString &AFileName, TMatch AMatch)
{
    // A file that cannot be opened is kept apart from one without a match, because GlobsMap falls
    // back to the older file only in the first case.
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#') && AMatch(line))
            return true;
    }
    return false;
}

// globs2 lines are "weight:type:glob[:flags]", the older globs "type:glob".
bool GlobsMap(const QString &AMimeFolder, const TOsFileAssociation &A)
{
    const std::optional<bool> globs2 = AnyLine(AMimeFolder + QStringLiteral("/globs2"), [&A](const QString &ALine) {
        const QStringList parts = ALine.split(u':');
        // "50:application/x-foo:*.foo" splits into the weight, the type in parts[1] and the glob
        // in parts[2]; flags after them are ignored.
        return parts.size() >= 3 && GlobMatches(parts[2], parts[1], A);
    });
    // A globs2 that could be opened has the last word, even when it says no.
    if (globs2)
        return *globs2;
    return AnyLine(AMimeFolder + QStringLiteral("/globs"), [&A](const QString &ALine) {
               const qsizetype colon = ALine.indexOf(u':');
               return colon > 0 && GlobMatches(ALine.mid(colon + 1), ALine.left(colon), A);
           }).value_or(false);
}

bool PackageMaps(const QString &AFileName, const TOsFileAssociation &A)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    // The type of the mime-type element being read; a glob inside it is tested against this.
    QString type;
    // A syntax error also ends the loop, so a match found before the error still counts.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("mime-type"))
                type = xml.attributes().value(QLatin1String("type")).toString();
            else if (xml.name() == QLatin1String("glob") &&
                     GlobMatches(xml.attributes().value(QLatin1String("pattern")).toString(), type, A))
                return true;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("mime-type")) {
            // Cleared so that a glob outside a mime-type element is not credited to the previous
            // type.
            type.clear();
        }
    }
    return false;
}

bool MimeDataMaps(const TOsFileAssociation &A)
{
    QStringList folders{DataHome()};
    folders += DataDirs();
    for (const QString &folder : folders)
        if (GlobsMap(folder + QStringLiteral("/mime"), A))
            return true;
    // The user's package sources count as well as the generated globs. Without them the check
    // would keep failing where update-mime-database is not installed to build those globs.
    QDirIterator packages(DataHome() + QStringLiteral("/mime/packages"), {QStringLiteral("*.xml")}, QDir::Files);
    while (packages.hasNext())
        if (PackageMaps(packages.next(), A))
            return true;
    return false;
}

// The desktop entry file of an id, or "" when none is installed.
QString FindDesktopEntry(const QString &AId)
{
    // The id becomes part of a path, and a '/' in it could lead out of the applications folder.
    if (AId.isEmpty() || AId.contains(u'/'))
        return QString();
    QStringList folders{DataHome()};
    folders += DataDirs();
    // The user's folder comes first, so an entry there hides one of the same id in the system
    // folders.
    for (const QString &folder : folders) {
        const QString path = folder + QStringLiteral("/applications/") + AId;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// NotFound passes the question on to the next list; Ours and Other both end the search.
enum class TDefault { NotFound, Ours, Other };

// The default application of the type as one mimeapps.list says.
TDefault DefaultFromList(const QString &AListFile, const TOsFileAssociation &A, const QString &AExecutable)
{
    if (!QFileInfo::exists(AListFile))
        return TDefault::NotFound;
    const std::optional<TKeyFile> list = ReadKeyFile(AListFile);
    // A list that exists but cannot be parsed ends the search as Other, so the association counts
    // as out of order.
    if (!list)
        return TDefault::Other;
    const QString value = list->value(QStringLiteral("Default Applications")).value(A.MimeType);
    // The first id with an installed entry that is not hidden decides. With
    // "gone.desktop;ours.desktop" and no gone.desktop installed, the second one is used.
    for (const QString &id : value.split(u';', Qt::SkipEmptyParts)) {
        const QString entryFile = FindDesktopEntry(id.trimmed());
        if (entryFile.isEmpty())
            continue;
        const std::optional<TKeyFile> entry = ReadKeyFile(entryFile);
        if (!entry)
            return TDefault::Other;
        const QHash<QString, QString> group = entry->value(QStringLiteral("Desktop Entry"));
        if (group.value(QStringLiteral("Hidden")) == QLatin1String("true"))
            continue;
        // Undoes the two layers of DesktopEntry in reverse, file escapes first and Exec quoting
        // second. The text "/opt/a\\$b" in quotes becomes "/opt/a\$b" in quotes, and then the
        // program /opt/a$b.
        const QString program = CanonicalProgram(OsDesktopExecProgram(OsDesktopUnescape(group.value(QStringLiteral("Exec")))));
        return !program.isEmpty() && program == AExecutable ? TDefault::Ours : TDefault::Other;
    }
    return TDefault::NotFound;
}

// Replaces the file (RtlFileReplacement.h): a file that cannot be written
// whole stays as it was.
bool WriteFile(const QString &AFileName, const QByteArray &ABytes)
{
    if (!QDir().mkpath(QFileInfo(AFileName).absolutePath()))
        return false;
    // An EFileError becomes false, so one file that cannot be written does not keep the caller
    // from the next.
    try {
        ReplaceFileContent(AFileName, ABytes);
        return true;
    } catch (const EFileError &) {
        return false;
    }
}

// The writer escapes characters such as '&' and '<' in the comment, type and pattern, so they are
// passed in plain.
QByteArray MimePackage(const TOsFileAssociation &A)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("mime-info"));
    xml.writeDefaultNamespace(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
    xml.writeStartElement(QStringLiteral("mime-type"));
    xml.writeAttribute(QStringLiteral("type"), A.MimeType);
    xml.writeTextElement(QStringLiteral("comment"), A.Comment);
    xml.writeEmptyElement(QStringLiteral("glob"));
    xml.writeAttribute(QStringLiteral("pattern"), A.Pattern);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

QByteArray DesktopEntry(const TOsFileAssociation &A)
{
    QString text = QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + OsDesktopEscape(A.AppName) + u'\n';
    // Two layers, in this order: quoting for the Exec syntax, then escaping for the key file. The
    // backslash that quoting puts before '$' is thereby doubled in the file.
    text += QStringLiteral("Exec=") + OsDesktopEscape(OsDesktopExecQuoted(A.Executable, A.Arguments)) + u'\n';
    text += QStringLiteral("MimeType=") + A.MimeType + QStringLiteral(";\n");
    if (!A.IconName.isEmpty())
        text += QStringLiteral("Icon=") + OsDesktopEscape(A.IconName) + u'\n';
    return text.toUtf8();
}

// mimeapps.list with our default: the other lines stay byte for byte.
QByteArray MimeAppsList(const QByteArray &AOld, const TOsFileAssociation &A)
{
    QList<QByteArray> lines = AOld.split('\n');
    // The newline at the end leaves an empty last item, which would turn into an extra blank line
    // when the lines are joined. Empty input ends up with no lines at all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QByteArray ourLine = (A.MimeType + u'=' + A.DesktopId).toUtf8();
    qsizetype header = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == "[Default Applications]") {
            header = i;
            break;
        }
    if (header < 0) {
        // A blank line sets the new group apart, unless the file is empty or already ends with
        // one.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QByteArray());
        lines.append("[Default Applications]");
        lines.append(ourLine);
    } else {
        // The group runs up to the next line that starts with '[', or to the end of the file.
        qsizetype end = header + 1;
        while (end < lines.size() && !lines[end].trimmed().startsWith('['))
            ++end;
        // lastKey starts at the header so that a group without keys gets our line directly below
        // it. Otherwise the line follows the last key, ahead of blank lines and comments that
        // close the group.
        qsizetype ours = -1, lastKey = header;
        for (qsizetype i = header + 1; i < end; ++i) {
            const QByteArray trimmed = lines[i].trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith('#'))
                continue;
            lastKey = i;
            const qsizetype eq = lines[i].indexOf('=');
            // Of duplicate keys the first is taken, the same one that ReadKeyFile keeps, so the
            // check later sees our value.
            if (eq > 0 && lines[i].left(eq).trimmed() == A.MimeType.toUtf8() && ours < 0)
                ours = i;
        }
        if (ours >= 0)
            lines[ours] = ourLine;
        else
            lines.insert(lastKey + 1, ourLine);
    }
    return lines.join('\n') + '\n';
}

// Does nothing when the tool is not found. Otherwise it blocks the caller, for up to 5 seconds
// until the start and 30 more until the end, and ignores the exit code.
void RunIfInstalled(const QString &AProgram, const QString &AFolder)
{
    const QString path = QStandardPaths::findExecutable(AProgram);
    if (path.isEmpty())
        return;
    QProcess process;
    process.setProgram(path);
    process.setArguments({AFolder});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (process.waitForStarted(5000) && !process.waitForFinished(30000))
        process.kill();
}

} // namespace

QString OsDesktopEscape(const QString &AValue)
{
    QString out;
    for (qsizetype i = 0; i < AValue.size(); ++i) {
        const QChar c = AValue[i];
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u' ' && i == 0)
            out += QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

QString OsDesktopUnescape(const QString &AValue)
{
    QString out;
    for (qsizetype i = 0; i < AValue.size(); ++i) {
        const QChar c = AValue[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 >= AValue.size()) {
            out += c;
            continue;
        }
        // Both characters are consumed together, so two backslashes followed by 'n' give one
        // backslash and an 'n', not a line break.
        const QChar n = AValue[++i];
        if (n == u's')
            out += u' ';
        else if (n == u'n')
            out += u'\n';
        else if (n == u't')
            out += u'\t';
        else if (n == u'r')
            out += u'\r';
        else if (n == u'\\')
            out += u'\\';
        else {
            // An unknown sequence stays whole, which leaves "\$" for OsDesktopExecProgram to
            // resolve.
            out += u'\\';
            out += n;
        }
    }
    return out;
}

// The program /opt/50%/a$b becomes "/opt/50%%/a\$b" within the quotes: '%' is doubled because it
// starts a field code in Exec, and the four special characters get a backslash. The arguments are
// added unchanged, so a field code such as %f in them keeps its meaning, and quoting them is up to
// the caller.
QString OsDesktopExecQuoted(const QString &AProgram, const QString &AArguments)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : AProgram) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    if (!AArguments.isEmpty())
        quoted += u' ' + AArguments;
    return quoted;
}

// Gives the program alone and ignores the arguments after it. An unquoted program ends at the
// first blank, so "/opt/x %f" gives "/opt/x".
QString OsDesktopExecProgram(const QString &AExec)
{
    QString exec = AExec;
    while (exec.startsWith(u' ') || exec.startsWith(u'\t'))
        exec.remove(0, 1);
    QString program;
    if (exec.startsWith(u'"')) {
        qsizetype i = 1;
        bool closed = false;
        while (i < exec.size()) {
            const QChar c = exec[i];
            // Only the characters that OsDesktopExecQuoted escapes lose their backslash; before
            // others it is kept.
            if (c == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec[i + 1])) {
                program += exec[i + 1];
                i += 2;
                continue;
            }
            if (c == u'"') {
                closed = true;
                break;
            }
            program += c;
            ++i;
        }
        // An unclosed quote gives an empty name, which DefaultFromList does not count as ours.
        if (!closed)
            return QString();
    } else {
        qsizetype end = 0;
        while (end < exec.size() && exec[end] != u' ' && exec[end] != u'\t')
            ++end;
        program = exec.left(end);
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

bool OsFileAssociationInOrder(const TOsFileAssociation &A)
{
    if (!MimeDataMaps(A))
        return false;
    const QString executable = CanonicalProgram(A.Executable);
    // DefaultFromList compares with this path, so a program that cannot be resolved ends the check
    // here.
    if (executable.isEmpty())
        return false;
    const QStringList desktops = CurrentDesktops();
    QStringList lists;
    QStringList configFolders{ConfigHome()};
    configFolders += ConfigDirs();
    // Order is precedence: the user's folder before the system's, and within each folder the lists
    // of the current desktops before the general one. The lists in the data folders follow after
    // all of these.
    for (const QString &folder : configFolders) {
        for (const QString &desktop : desktops)
            lists.append(folder + u'/' + desktop + QStringLiteral("-mimeapps.list"));
        lists.append(folder + QStringLiteral("/mimeapps.list"));
    }
    QStringList dataFolders{DataHome()};
    dataFolders += DataDirs();
    for (const QString &folder : dataFolders) {
        for (const QString &desktop : desktops)
            lists.append(folder + QStringLiteral("/applications/") + desktop + QStringLiteral("-mimeapps.list"));
        lists.append(folder + QStringLiteral("/applications/mimeapps.list"));
    }
    for (const QString &list : lists) {
        const TDefault found = DefaultFromList(list, A, executable);
        // The first list with an answer decides, so another program named there outranks ours in a
        // later list.
        if (found != TDefault::NotFound)
            return found == TDefault::Ours;
    }
    // No default anywhere also counts as out of order.
    return false;
}

void OsWriteFileAssociation(const TOsFileAssociation &A)
{
    const QString dataHome = DataHome();
    QString packageName = A.DesktopId;
    // "foo.desktop" gives the package name "foo.xml"; an id without that ending is used whole.
    if (packageName.endsWith(QLatin1String(".desktop")))
        packageName.chop(8);
    const bool package =
        WriteFile(dataHome + QStringLiteral("/mime/packages/") + packageName + QStringLiteral(".xml"), MimePackage(A));
    const bool entry = WriteFile(dataHome + QStringLiteral("/applications/") + A.DesktopId, DesktopEntry(A));
    // The icon is optional and the result of writing it is not used, as the association works
    // without it.
    if (!A.IconPng.isEmpty() && !A.IconName.isEmpty())
        WriteFile(dataHome + QStringLiteral("/icons/hicolor/48x48/apps/") + A.IconName + QStringLiteral(".png"),
                  A.IconPng);
    const QString listFile = ConfigHome() + QStringLiteral("/mimeapps.list");
    QByteArray old;
    QFile list(listFile);
    if (list.exists()) {
        // A list that exists but cannot be read must not be replaced, or the user's other defaults
        // would be lost.
        if (!list.open(QIODevice::ReadOnly))
            return;
        old = list.readAll();
        list.close();
    }
    WriteFile(listFile, MimeAppsList(old, A));
    // the desktop's caches, for what was written
    if (package)
        RunIfInstalled(QStringLiteral("update-mime-database"), dataHome + QStringLiteral("/mime"));
    if (entry)
        RunIfInstalled(QStringLiteral("update-desktop-database"), dataHome + QStringLiteral("/applications"));
}

// A default that names another program counts as out of order too, so this call then writes ours
// into the user's mimeapps.list.
void OsCheckFileAssociation(const TOsFileAssociation &A)
{
    if (!OsFileAssociationInOrder(A))
        OsWriteFileAssociation(A);
}
