// The placement rule of the form state: lists of values and the geometry
// they stand for, without any form.

#include "jxStates.h"

#include "RtlSysUtils.h"
#include "jxClassesStrings.h"

#include <algorithm>
#include <cstdint>

namespace {

// Converts a form's position and size to named text values and back. BuildList writes a version 2
// list, in which geometry is a fraction of the reference size. MergePerMonitor folds that list
// into a stored one as version 3, where each value holds "key:value" pairs, one per monitor.
// ReducePerMonitor picks one monitor's values out of a version 3 list and makes it version 2
// again. It has to run before RestoredBounds, which reads fractions only from version 2.
// NearestMonitor and MonitorKey yield the key that both steps need.
const QString SFmsVer = QStringLiteral("FmsVer");
const QString SPrimary = QStringLiteral("Primary");

using TPairs = std::vector<std::pair<QString, QString>>;

// "Primary:0.25|1:0.5" as pairs; a part without ":" is dropped.
TPairs ParsePairs(const QString &AValue)
{
    TPairs pairs;
    for (const QString &part : AValue.split(u'|', Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(u':');
        // A part that starts with ":" has no key and is dropped as well. The value is all text
        // after the first colon, so it may contain further colons.
        if (colon <= 0)
            continue;
        pairs.emplace_back(part.left(colon).trimmed(), part.mid(colon + 1));
    }
    return pairs;
}

// Reverses ParsePairs as long as no value contains "|", because nothing is escaped.
QString JoinPairs(const TPairs &APairs)
{
    QStringList parts;
    for (const auto &[key, value] : APairs)
        parts.append(key + u':' + value);
    return parts.join(u'|');
}

int ScaledRound(double AFraction, int AReference)
{
    // The clamp to half the 32-bit range keeps the cast to int defined for huge stored fractions
    // and leaves room for adding the monitor origin later. For example, 0.25 of 1080 gives 270.
    const double value = std::clamp(AFraction * AReference, double(INT32_MIN / 2), double(INT32_MAX / 2));
    return int(RoundHalfEven(value));
}

} // namespace

namespace JxFormPlacement {

// MergePerMonitor writes its lines in this order and drops stored names that are not listed here.
const QStringList &Names()
{
    static const QStringList names{QStringLiteral("FmsVer"), QStringLiteral("WindowState"), QStringLiteral("Top"),
                                   QStringLiteral("Left"),   QStringLiteral("Height"),      QStringLiteral("Width"),
                                   QStringLiteral("Color"),  QStringLiteral("DefaultMonitor")};
    return names;
}

// The largest overlap wins; without one, the monitor closest to the centre of ARect does. The
// result is -1 only when there are no monitors.
int NearestMonitor(const std::vector<QRect> &AMonitors, const QRect &ARect)
{
    int best = -1;
    qint64 bestArea = 0;
    for (size_t i = 0; i < AMonitors.size(); ++i) {
        const QRect overlap = AMonitors[i].intersected(ARect);
        const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        // Starting from 0 with a strict comparison means a monitor without overlap cannot win, and
        // equal areas go to the lower index.
        if (area > bestArea) {
            bestArea = area;
            best = int(i);
        }
    }
    if (best >= 0)
        return best;
    qint64 bestDistance = -1;
    const QPoint center = ARect.center();
    for (size_t i = 0; i < AMonitors.size(); ++i) {
        const QRect &m = AMonitors[i];
        // The distance on an axis is 0 while the centre lies within the monitor's span. For a
        // monitor covering x 0 to 1919 and a centre at 2000 it is 81. Squared distances order the
        // same way as real ones, so no root is taken.
        const qint64 dx = center.x() < m.left() ? m.left() - center.x() : center.x() > m.right() ? center.x() - m.right() : 0;
        const qint64 dy = center.y() < m.top() ? m.top() - center.y() : center.y() > m.bottom() ? center.y() - m.bottom() : 0;
        const qint64 distance = dx * dx + dy * dy;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = int(i);
        }
    }
    return best;
}

QString MonitorKey(int AMonitor, int APrimary)
{
    // The -1 that NearestMonitor gives for an empty monitor list also maps to the primary key.
    return AMonitor == APrimary || AMonitor < 0 ? SPrimary : QString::number(AMonitor);
}

void BuildList(TStringList &AList, const TJxFormGeometry &AForm, const TJxPlacementReference &ARef,
               const QString &AWindowState, const QString &AColor, const QString &ADefaultMonitor)
{
    AList.Clear();
    // Doubles make the divisions below fractional, and the minimum of 1 prevents a division by
    // zero. A top of 270 on a height of 1080 is stored as 0.25.
    const double width = std::max(1, ARef.Size.width());
    const double height = std::max(1, ARef.Size.height());
    const QPoint pos = AForm.Bounds.topLeft() - ARef.Origin;
    TJxStringsFiler filer(&AList, u'.');
    AList.Add(SFmsVer + QStringLiteral("=2"));
    AList.SetValue(QStringLiteral("WindowState"), AWindowState);
    filer.WriteFloat(QStringLiteral("Top"), pos.y() / height);
    filer.WriteFloat(QStringLiteral("Left"), pos.x() / width);
    filer.WriteFloat(QStringLiteral("Height"), AForm.Bounds.height() / height);
    filer.WriteFloat(QStringLiteral("Width"), AForm.Bounds.width() / width);
    AList.SetValue(QStringLiteral("Color"), AColor);
    AList.SetValue(QStringLiteral("DefaultMonitor"), ADefaultMonitor);
}

void MergePerMonitor(TStringList &AList, const TStringList &AStored, const QString &AKey)
{
    // Any version other than 3, a missing one included, means plain values, which are taken over
    // as those of the primary monitor. Stored "Left=0.1" merged with a new 0.5 under key "1"
    // becomes "Left=Primary:0.1|1:0.5".
    const bool perMonitor = AStored.Values(SFmsVer) == QLatin1String("3");
    // Built separately because the loop still reads the new values from AList.
    TStringList merged;
    merged.Add(SFmsVer + QStringLiteral("=3"));
    for (const QString &name : Names()) {
        if (name == SFmsVer)
            continue;
        TPairs pairs;
        const QString stored = AStored.Values(name);
        if (!stored.isEmpty())
            pairs = perMonitor ? ParsePairs(stored) : TPairs{{SPrimary, stored}};
        const QString value = AList.Values(name);
        // A value missing from the new list leaves the stored pairs of that name untouched.
        if (!value.isEmpty()) {
            const auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto &p) { return p.first == AKey; });
            if (it != pairs.end())
                it->second = value;
            else
                pairs.emplace_back(AKey, value);
        }
        if (!pairs.empty())
            merged.Add(name + u'=' + JoinPairs(pairs));
    }
    AList.Assign(merged);
}

void ReducePerMonitor(TStringList &AList, const QString &AKey)
{
    // Lists of other versions hold no pairs and stay as they are.
    if (AList.Values(SFmsVer) != QLatin1String("3"))
        return;
    TStringList reduced;
    reduced.Add(SFmsVer + QStringLiteral("=2"));
    for (int i = 0; i < AList.Count(); ++i) {
        const QString name = AList.Names(i);
        if (name.isEmpty() || name.compare(SFmsVer, Qt::CaseInsensitive) == 0)
            continue;
        const TPairs pairs = ParsePairs(AList.ValueFromIndex(i));
        QString value;
        // The order is the monitor's own value, then the primary one, then the first pair. With
        // "Primary:0.1|1:0.5", key "1" gives 0.5 and key "2" gives 0.1.
        const auto own = std::find_if(pairs.begin(), pairs.end(), [&](const auto &p) { return p.first == AKey; });
        if (own != pairs.end()) {
            value = own->second;
        } else {
            const auto primary = std::find_if(pairs.begin(), pairs.end(), [](const auto &p) { return p.first == SPrimary; });
            if (primary != pairs.end())
                value = primary->second;
            if (value.isEmpty() && !pairs.empty())
                value = pairs.front().second;
        }
        if (!value.isEmpty())
            reduced.Add(name + u'=' + value);
    }
    AList.Assign(reduced);
}

QRect RestoredBounds(const TStringList &AList, const TJxFormGeometry &AForm, const TJxPlacementReference &ARef)
{
    // The filer takes a pointer to a modifiable list, so it works on a copy of the const argument.
    TStringList list;
    list.Assign(AList);
    const TJxStringsFiler filer(&list, u'.');
    const bool fractions = list.Values(SFmsVer) == QLatin1String("2");
    const int width = std::max(1, ARef.Size.width());
    const int height = std::max(1, ARef.Size.height());
    const int ppi = AForm.PixelsPerInch > 0 ? AForm.PixelsPerInch : 96;
    const QPoint current = AForm.Bounds.topLeft() - ARef.Origin;

    QPoint pos;
    if (fractions) {
        // The default is the current position as a fraction, so a missing value scales back to
        // where the form already is.
        pos.setY(ScaledRound(filer.ReadFloat(QStringLiteral("Top"), double(current.y()) / height), height));
        pos.setX(ScaledRound(filer.ReadFloat(QStringLiteral("Left"), double(current.x()) / width), width));
    } else {
        pos.setY(filer.ReadInteger(QStringLiteral("Top"), current.y()));
        pos.setX(filer.ReadInteger(QStringLiteral("Left"), current.x()));
    }
    QSize size = AForm.Bounds.size();
    // A form that is not sizeable still moves but keeps its current size.
    if (AForm.Sizeable) {
        int w, h;
        if (fractions) {
            h = ScaledRound(filer.ReadFloat(QStringLiteral("Height"), double(size.height()) / height), height);
            w = ScaledRound(filer.ReadFloat(QStringLiteral("Width"), double(size.width()) / width), width);
        } else {
            // Outside version 2 positions are whole pixels, while sizes are multiples of the
            // pixels per inch: 6.25 at 96 gives 600.
            h = ScaledRound(filer.ReadFloat(QStringLiteral("Height"), double(size.height()) / ppi), ppi);
            w = ScaledRound(filer.ReadFloat(QStringLiteral("Width"), double(size.width()) / ppi), ppi);
        }
        // Both sizes must be positive, otherwise the current size stays as a whole.
        if (w > 0 && h > 0)
            size = QSize(w, h);
    }
    // Adds back the origin that BuildList subtracted.
    return QRect(pos + ARef.Origin, size);
}

} // namespace JxFormPlacement
