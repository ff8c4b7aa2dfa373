// The document generator: generated documents of any size, the two samples
// and the edge files.

#include "BdkGen.h"
#include "BdkGenBuilder.h"

#include "RtlExceptions.h"
#include "RtlFileReplacement.h"
#include "RtlSysUtils.h"
#include "uDAFields.h"

#include <QDir>

#include <cmath>

using namespace bdkgen;

namespace {

// Scales by a power of ten, rounds halves away from zero and scales back: Round(12.3456, 3) goes
// through 12346 and gives 12.346.
double Round(double AValue, int ADecimals)
{
    const double scale = std::pow(10.0, ADecimals);
    return std::round(AValue * scale) / scale;
}

// Kinds of work: description, unit, a typical quantity, unit price, weight
// and rubbish per unit.
struct TWork {
    const char16_t *Descr;
    const char16_t *Unit;
    double Quantity;
    double Price;
    // Zero in this field or the next means the item's weight or rubbish field is left unset, not
    // written as 0.
    double Weight;
    double Rubbish;
};

// AddGenericItems picks rows by a random index, so adding, removing or reordering rows changes
// what a given seed generates.
const TWork Works[] = {
    {u"Výkop jámy v hornině tř. 3", u"m3", 120, 185, 0, 0},
    {u"Hloubení rýh šířky do 600 mm v hornině tř. 3", u"m3", 45, 320, 0, 0},
    {u"Vodorovné přemístění výkopku do 10 000 m", u"m3", 160, 95, 0, 0},
    {u"Zásyp sypaninou se zhutněním", u"m3", 80, 140, 0, 0},
    {u"Základové pasy z betonu prostého C 16/20", u"m3", 35, 2850, 2.4, 0},
    {u"Zdivo nosné z cihel pálených děrovaných tl. 300 mm", u"m2", 240, 1250, 0.28, 0},
    {u"Příčky z pórobetonových tvárnic tl. 100 mm", u"m2", 130, 640, 0.06, 0},
    {u"Překlady keramické ploché šířky 115 mm", u"kus", 24, 310, 0.02, 0},
    {u"Strop z železobetonu C 25/30 tl. 200 mm", u"m3", 28, 4600, 2.5, 0},
    {u"Výztuž stropů z oceli B500B", u"t", 3.2, 32500, 1, 0},
    {u"Omítka vápenocementová štuková vnitřních stěn", u"m2", 510, 290, 0.03, 0},
    {u"Betonová mazanina tl. 50 mm", u"m3", 14, 3100, 2.3, 0},
    {u"Osazení zárubní ocelových pro dveře jednokřídlové", u"kus", 18, 720, 0.02, 0},
    {u"Montáž oken plastových s parotěsnou páskou", u"kus", 22, 1850, 0, 0},
    {u"Lešení řadové trubkové lehké šířky 0,9 m", u"m2", 420, 85, 0, 0},
    {u"Izolace proti vodě asfaltovými pásy přitavením", u"m2", 190, 410, 0.005, 0},
    {u"Tepelná izolace fasády z desek EPS tl. 160 mm", u"m2", 410, 960, 0.004, 0},
    {u"Krytina z pálených tašek, včetně latí", u"m2", 260, 780, 0.05, 0},
    {u"Oplechování parapetů z titanzinkového plechu", u"m", 36, 540, 0.003, 0},
    {u"Nátěr klempířských konstrukcí dvojnásobný", u"m2", 75, 160, 0, 0},
    {u"Dlažba z keramických dlaždic do lepidla", u"m2", 140, 890, 0.02, 0},
    {u"Demontáž dlažeb keramických včetně podkladu", u"m2", 140, 120, 0, 0.06},
    {u"Bourání zdiva z cihel na maltu vápennou", u"m3", 12, 1450, 0, 1.8},
    {u"Příplatek za ztížené podmínky v blízkosti provozu", u"kpl", 1, 25000, 0, 0},
    {u"Přesun hmot pro budovy zděné výšky do 12 m", u"t", 150, 420, 0, 0},
    {u"Vnitrostaveništní doprava suti do 10 m", u"t", 48, 310, 0, 0},
    {u"Poplatek za uložení stavebního odpadu na skládce", u"t", 30, 1200, 0, 0},
    {u"Žlab podokapní půlkruhový r.š. 330 mm", u"m", 64, 690, 0.004, 0},
    {u"Malba z malířských směsí dvojnásobná, bílá", u"m2", 830, 48, 0, 0},
    {u"Čištění vnitřních ploch podlah po stavbě", u"m2", 600, 25, 0, 0},
};
constexpr int WorkCount = int(std::size(Works));

// Repeats the whole paragraph until the text has at least 1100 characters, so the result ends with
// a complete paragraph and its line break.
QString LongText()
{
    QString text = QStringLiteral("Položka zahrnuje dodávku a montáž včetně veškerých pomocných prací, přesunů, "
                                  "ztratného a prořezu. Součástí je úklid pracoviště, ochrana hotových konstrukcí "
                                  "před poškozením a likvidace obalů v souladu se zákonem o odpadech.\r\n");
    QString result;
    while (result.size() < 1100)
        result += text;
    return result;
}

// A text of ALength characters: the long text's sentences, in lines or run
// into one line.
QString LongText(qint64 ALength, bool AOneLine)
{
    // Cutting before the first CR drops the line ending, so that the separator can be chosen
    // afresh below.
    QString sentence = LongText().left(LongText().indexOf(u'\r'));
    sentence += AOneLine ? QStringLiteral(" ") : QStringLiteral("\r\n");
    QString result;
    result.reserve(qsizetype(ALength));
    while (result.size() < ALength)
        result += sentence;
    // The loop overshoots by up to one repetition; cutting here gives exactly ALength characters,
    // even if that falls inside a word or between CR and LF.
    result.truncate(qsizetype(ALength));
    return result;
}

// Builds a three-line quantity calculation whose first line repeats the quantity with three
// decimals and a decimal comma: 120.5 becomes "120,500*1,00", followed by a zero reserve and a
// subtotal line.
QString BillText(double AQuantity)
{
    return QStringLiteral("%1*1,00 \"dle výkresu D.1.1.05\"\r\n+0,00 \"rezerva\"\r\nMezisoučet")
        .arg(QString::number(AQuantity, 'f', 3).replace(u'.', u','));
}

// A classification code of each level for item k of n in its group.
QStringList ItemCodes(const std::vector<THeaderSpec::TLevel> &ALevels, int k, int n)
{
    // The codes come out in the order of ALevels, one for each level, so a caller must keep the
    // levels and the item's codes in the same order.
    QStringList codes;
    for (const THeaderSpec::TLevel &level : ALevels) {
        // Each level needs at least one code, because the index below is taken modulo this count
        // or starts from entry 0.
        const int count = int(level.Codes.size());
        int index;
        // Level 1 splits the group into consecutive blocks over at most three codes: with n = 12
        // and four codes, items 0–3 get the first, 4–7 the second, 8–11 the third, and the fourth
        // stays unused. The 64-bit product keeps large item numbers from overflowing. Level 2
        // changes code after every 7 items, and the other levels change with each item.
        if (level.HscID == 1)
            index = int(qint64(k) * std::min(3, count) / std::max(1, n));
        else if (level.HscID == 2)
            index = (k / 7) % count;
        else
            index = k % count;
        codes << level.Codes[index];
    }
    return codes;
}

// Points at which an edge file departs from the generic document. GenerateDocument uses them in
// the order of the members: Fields when the builder is constructed, Header before the header rows
// are added, Rows after the generic items, BeforeWrite just before the bytes are produced. Header,
// Rows and BeforeWrite may stay empty.
struct TGenHooks {
    TDocumentBuilder::TFieldCustomizer Fields;
    std::function<void(THeaderSpec &)> Header;
    std::function<void(TDocumentBuilder &, TRandom &)> Rows;
    std::function<void(TDocumentBuilder &)> BeforeWrite;
    bool DrawRows = true;
};

// Spreads O.Items over the groups and fills each item from a random kind of work. The draws come
// from one shared generator, so a draw added, removed or moved here also changes the items after
// it for the same seed.
void AddGenericItems(TDocumentBuilder &B, TRandom &R, const TBdkGenOptions &O, const THeaderSpec &H, bool ADrawRows)
{
    // An offer has one group for each demand of each version; a drawdown document has one for each
    // version.
    const int groups = H.Versions * (H.Offer ? H.Demands : 1);
    int id = 1;
    for (int g = 0; g < groups; ++g) {
        // For a drawdown the divisor is 1, so this is g + 1. With two versions of three demands,
        // groups 0–2 fall to version 1 and 3–5 to version 2, while the demand number runs on from
        // 1 to 6.
        const int verID = g / (H.Offer ? H.Demands : 1) + 1;
        const int dmdID = g + 1;
        // The first groups take the remainder, so that the counts add up to O.Items: 12 items in 5
        // groups give 3, 3, 2, 2, 2.
        const int count = O.Items / groups + (g < O.Items % groups ? 1 : 0);
        // The bidder's own items make up a fiftieth of an offer's group, but at least one, and
        // none in groups under ten: 12 items give 1, 120 give 2.
        const int own = H.Offer && count >= 10 ? std::max(1, count / 50) : 0;
        for (int k = 0; k < count; ++k) {
            const TWork &w = Works[R.Int(0, WorkCount - 1)];
            TItemSpec I;
            // The id runs on through the whole document, since drawings refer to items by it,
            // whereas the order restarts at 1 in each group.
            I.Id = id++;
            I.Order = k + 1;
            I.CatID = 1 + k % 5;
            // Two three-digit draws give a six-digit code. Nothing checks for repeats, so the code
            // does not identify an item; the id does.
            I.Code = QStringLiteral("%1%2").arg(R.Int(110, 999)).arg(R.Int(100, 999));
            I.Descr = QString::fromUtf16(w.Descr);
            if (R.Chance(0.3))
                I.Descr += QStringLiteral(" – %1. NP").arg(R.Int(1, 3));
            // One draw decides between three cases: below 0.05 the long text, from there to 0.3
            // the description with a second line, otherwise no full description.
            const double r = R.Unit();
            if (r < 0.05)
                I.FullDescr = LongText();
            else if (r < 0.3)
                I.FullDescr = I.Descr + QStringLiteral(".\r\nProvedení dle technické zprávy.");
            if (R.Chance(0.1))
                I.Comment = QStringLiteral("Dle výkresu D.1.1.%1, ověřit na stavbě.").arg(R.Int(1, 30), 2, 10, QLatin1Char('0'));
            I.Unit = QString::fromUtf16(w.Unit);
            // Varies the typical quantity between 0.2 and 1.8 times its value, so a typical 120
            // gives 24 to 216.
            const double q = Round(w.Quantity * (0.2 + 1.6 * R.Unit()), 3);
            I.Q = q;
            if (R.Chance(0.2))
                I.QBill = BillText(q);
            // Stays within a fifth of the typical price, so 185 gives 148 to 222. It is drawn for
            // each item, even one left unpriced below, because the bidder's own items need it
            // regardless of Fill.
            const double price = Round(w.Price * (0.8 + 0.4 * R.Unit()), 2);
            if (w.Weight > 0)
                I.UnitWeight = w.Weight;
            if (w.Rubbish > 0)
                I.UnitRubbish = w.Rubbish;
            I.Hsc = ItemCodes(H.Levels, k, count);
            // The requested long texts go to the first item only and replace whatever comment or
            // description was drawn for it above.
            if (I.Id == 1 && O.LongComment > 0)
                I.Comment = LongText(O.LongComment, false);
            // This description survives the own-item step below: own items exist only in groups of
            // ten or more and take the last places, never the first.
            if (I.Id == 1 && O.LongDescr > 0)
                I.Descr = LongText(O.LongDescr, true);
            if (H.Offer) {
                I.ExpItemGUID = R.Guid();
                // Fill is the chance that the bidder has priced the item; the remark about the
                // price is drawn only for priced items.
                if (R.Chance(O.Fill)) {
                    I.UnitPrice = price;
                    if (R.Chance(0.1))
                        I.Comment2 = QStringLiteral("Cena včetně dopravy na stavbu.");
                }
                // About 3 % of items get a second quantity a tenth higher (10 becomes 11) and 1 %
                // one that differs by only 0.00005, less than the three decimals q is rounded to.
                // The others leave Q2 as it was.
                const double variant = R.Unit();
                if (variant < 0.03)
                    I.Q2 = Round(q * 1.1, 3);
                else if (variant < 0.04)
                    I.Q2 = q + 0.00005;
                if (R.Chance(0.02))
                    I.PriceLock = QStringLiteral("T");
                // The last places of the group become own items: with 120 items and own = 2 these
                // are k = 118 and 119.
                if (k >= count - own) {
                    // The bidder's own item.
                    I.CatID = -1;
                    // An own item carries an import GUID in place of the export GUID drawn above.
                    I.ExpItemGUID.clear();
                    I.ImpItemGuid = R.Guid();
                    I.Descr = QStringLiteral("Vlastní položka uchazeče – ") + QString::fromUtf16(w.Descr);
                    I.UnitPrice = price;
                    // Takes back the second quantity and the lock that the draws above may have
                    // set, so an own item carries neither.
                    I.Q2 = Value::Null();
                    I.PriceLock.clear();
                }
                B.AddOfferItem(dmdID, I);
            } else {
                I.IteGUID = R.Guid();
                I.ExpItemGUID = R.Guid();
                // Fill does not apply to prices here: drawdown items are always priced, and Fill
                // governs the drawings instead.
                I.UnitPrice = price;
                if (R.Chance(0.01))
                    I.PumLock = QStringLiteral("T");
                B.AddDrawdownItem(verID, I);
                if (ADrawRows) {
                    const int periods = int(H.PeriodIDs.size());
                    // Each period is drawn with the chance Fill and takes between half and all of
                    // an equal share: q = 120 over 4 periods gives 15 to 30. The sum therefore
                    // stays within q, apart from rounding. Without periods the loop does not run,
                    // so the division by their number is never reached.
                    for (int p = 0; p < periods; ++p)
                        if (R.Chance(O.Fill))
                            B.AddDrawn(I.Id, H.PeriodIDs[size_t(p)],
                                       Round(q * (0.5 + 0.5 * R.Unit()) / periods, 3));
                }
            }
        }
    }
}

// The common path of generic documents and edge files: fill in the header, add its rows, then the
// items, then let the hooks alter the result before it is written. It does not check the options;
// BdkGenerate does that for its callers.
QByteArray GenerateDocument(const TBdkGenOptions &O, const TGenHooks &AHooks = {})
{
    // Any type other than "demand" is built as a drawdown document.
    const bool offer = O.Type == QLatin1String("demand");
    TDocumentBuilder builder(offer ? BDXDemandTables : BDXPumpTables, AHooks.Fields);
    TRandom random(O.Seed);
    THeaderSpec header;
    header.Offer = offer;
    header.Versions = O.Versions;
    header.Demands = O.Demands;
    header.Levels = GenericLevels(O.Levels, O.GroupLevels);
    if (!offer)
        for (int p = 1; p <= O.Periods; ++p) {
            header.PeriodIDs.push_back(p);
            // Rotates the order by one so that it differs from the row order: four periods get 2,
            // 3, 4, 1. A single period gets 1.
            header.PeriodOrders.push_back(p % O.Periods + 1);
        }
    // Runs once the header is filled in, so the hook can override any of the values set above, and
    // before AddHeader turns them into rows.
    if (AHooks.Header)
        AHooks.Header(header);
    AddHeader(builder, random, header);
    AddGenericItems(builder, random, O, header, AHooks.DrawRows);
    if (AHooks.Rows)
        AHooks.Rows(builder, random);
    if (AHooks.BeforeWrite)
        AHooks.BeforeWrite(builder);
    return builder.Write();
}

// ---------------------------------------------------------------------------
// Samples

std::vector<THeaderSpec::TLevel> SampleLevels()
{
    // Row order differs from the levels' own order: the view's columns
    // follow the rows.
    return {
        {1, QStringLiteral("Stavební díl"), 2, 2,
         {QStringLiteral("001"), QStringLiteral("003"), QStringLiteral("006"), QStringLiteral("099")},
         {QStringLiteral("Zemní práce"), QStringLiteral("Svislé konstrukce"), QStringLiteral("Úpravy povrchů"),
          QStringLiteral("Přesun hmot")}},
        {2, QStringLiteral("Oddíl"), 3, 0,
         {QStringLiteral("01"), QStringLiteral("02")},
         {QStringLiteral("Hrubá stavba"), QStringLiteral("Dokončovací práce")}},
        {3, QStringLiteral("Stavební objekt"), 1, 1,
         {QStringLiteral("SO 01"), QStringLiteral("SO 02")},
         {QStringLiteral("Hlavní budova"), QStringLiteral("Přístavba jídelny")}},
    };
}

// One written-out row of a sample, used by both samples. Null values stand for quantities or
// prices that are not given; the drawdown sample does not read Q2.
struct TSampleItem {
    const char16_t *Descr;
    const char16_t *Unit;
    Value Q;
    Value Q2;
    Value UnitPrice;
    // The three codes are passed on in this order, which has to match the order of the levels in
    // SampleLevels.
    const char16_t *Part;   // level 1 (stavební díl)
    const char16_t *Group;  // level 2 (oddíl)
    const char16_t *Object; // level 3 (stavební objekt)
};

// Builds the offer sample from fixed rows, with the special features of single items attached by
// id. The random generator has a fixed seed and supplies no quantities, prices or texts to the
// items, only their GUIDs.
QByteArray DemandSample()
{
    TDocumentBuilder builder(BDXDemandTables);
    TRandom random(7);
    THeaderSpec header;
    header.Offer = true;
    header.Levels = SampleLevels();
    AddHeader(builder, random, header);

    const Value null = Value::Null();
    // The position of a row decides its id, and the switch below goes by id, so insert new rows at
    // the end or adjust the cases. The first four rows cover a changed second quantity, one
    // changed by 0.00005, a missing price, and a missing quantity and price.
    const TSampleItem items[] = {
        {u"Výkop jámy v hornině tř. 3", u"m3", 10.0, 12.0, 185.5, u"001", u"01", u"SO 01"},
        {u"Zásyp jam sypaninou se zhutněním", u"m3", 10.0, 10.00005, 95.0, u"001", u"01", u"SO 01"},
        {u"Základové pasy z betonu prostého C 16/20", u"m3", 10.0, null, null, u"001", u"01", u"SO 01"},
        {u"Příplatek za ztížené podmínky v blízkosti provozu", u"kpl", null, null, null, u"001", u"01", u"SO 01"},
        {u"Zdivo nosné z cihel pálených tl. 300 mm", u"m2", 245.6, null, 1250.0, u"003", u"01", u"SO 01"},
        {u"Překlady keramické ploché šířky 115 mm", u"kus", 24.0, null, 310.0, u"003", u"01", u"SO 01"},
        {u"Omítka vápenocementová štuková vnitřních stěn", u"m2", 512.35, null, 289.9, u"006", u"02", u"SO 01"},
        {u"Malba z malířských směsí dvojnásobná, bílá", u"m2", 830.0, null, null, u"006", u"02", u"SO 01"},
        {u"Tepelná izolace fasády z desek EPS tl. 160 mm", u"m2", 410.2, null, 960.0, u"006", u"02", u"SO 02"},
        {u"Oplechování parapetů z titanzinkového plechu", u"m", 36.5, null, 540.0, u"006", u"02", u"SO 02"},
        {u"Bourání zdiva z cihel na maltu vápennou", u"m3", 12.4, null, 1450.0, u"003", u"01", u"SO 02"},
        {u"Přesun hmot pro budovy zděné výšky do 12 m", u"t", 152.34, null, 420.0, u"099", u"", u"SO 02"},
        {u"Poplatek za uložení stavebního odpadu na skládce", u"t", 30.1, null, null, u"099", u"", u"SO 02"},
        {u"Úklid staveniště po dokončení prací", u"kpl", 1.0, null, 12500.0, u"", u"02", u"SO 02"},
    };
    // Fourteen rows starting at 107 get the ids 107 to 120.
    int id = 107;
    int order = 1;
    for (const TSampleItem &s : items) {
        TItemSpec I;
        I.Id = id++;
        I.Order = order++;
        // Spaces the codes 37 apart: item 107 gets 110001 + 3959 = 113960.
        I.Code = QStringLiteral("%1").arg(110001 + I.Id * 37);
        I.Descr = QString::fromUtf16(s.Descr);
        I.Unit = QString::fromUtf16(s.Unit);
        I.Q = s.Q;
        I.Q2 = s.Q2;
        I.UnitPrice = s.UnitPrice;
        I.Hsc = {QString::fromUtf16(s.Part), QString::fromUtf16(s.Group), QString::fromUtf16(s.Object)};
        I.ExpItemGUID = random.Guid();
        I.CatID = 1 + I.Id % 4;
        // The ids point at rows above: 111 is the brick wall, 112 the lintels, 113 the plaster,
        // 117 the demolition and 120 the final cleaning.
        switch (I.Id) {
        case 111:
            I.PriceLock = QStringLiteral("T");
            I.Comment = QStringLiteral("Cenu stanovil zadavatel, nelze měnit.");
            break;
        case 112:
            // The calculation agrees with the row's quantity: 12 * 2 = 24 pieces.
            I.QBill = QStringLiteral("12*2 \"okna a dveře v 1. NP\"\r\nCelkem 24 kusů");
            I.UnitWeight = 0.02;
            break;
        case 113:
            I.FullDescr = LongText();
            I.Comment2 = QStringLiteral("Cena včetně penetrace podkladu.");
            I.UnitWeight = 0.03;
            break;
        case 117:
            I.UnitRubbish = 1.8;
            break;
        case 120:
            // The bidder's own item.
            I.CatID = -1;
            // The GUID drawn for each item above is cleared here, and the own item gets an import
            // GUID instead.
            I.ExpItemGUID.clear();
            I.ImpItemGuid = random.Guid();
            I.Comment2 = QStringLiteral("Vlastní položka uchazeče: úklid a odvoz obalů.");
            break;
        default:
            break;
        }
        builder.AddOfferItem(1, I);
    }
    return builder.Write();
}

// Builds the drawdown sample: fixed items, each with the quantities drawn in the individual
// periods. As in the offer sample, the items take only GUIDs from the generator.
QByteArray PumpSample()
{
    TDocumentBuilder builder(BDXPumpTables);
    TRandom random(11);
    THeaderSpec header;
    header.Offer = false;
    header.Levels = SampleLevels();
    // perOrder differs from the row order.
    header.PeriodIDs = {2, 4, 7};
    // Runs parallel to PeriodIDs: period 2 is third, 4 first and 7 second, so sorting by order
    // gives 4, 7, 2.
    header.PeriodOrders = {3, 1, 2};
    AddHeader(builder, random, header);

    struct TPumpItem {
        TSampleItem Item;
        // Pairs of period id and drawn quantity; the ids must be among header.PeriodIDs. An empty
        // list means nothing has been drawn yet.
        std::vector<std::pair<int, double>> Drawn;
        bool Locked;
    };
    const Value null = Value::Null();
    // The rows cover different states of drawing: the wall is partly drawn (30 + 50 of 100), the
    // excavation fully in two periods (60.25 + 60.25 = 120.5), the scaffolding fully in one and
    // locked, and the surcharge has quantity 0 and no drawing. The scaffolding's part code 009 is
    // not among the codes of SampleLevels.
    const TPumpItem items[] = {
        {{u"Zdivo nosné z cihel pálených tl. 300 mm", u"m2", 100.0, null, 2.0, u"003", u"01", u"SO 01"},
         {{2, 30}, {4, 50}}, false},
        {{u"Překlady keramické ploché šířky 115 mm", u"kus", 8.0, null, 450.0, u"003", u"01", u"SO 01"},
         {{7, 2}}, false},
        {{u"Příplatek za ztížené podmínky v blízkosti provozu", u"kpl", 0.0, null, 1000.0, u"001", u"01", u"SO 01"},
         {}, false},
        {{u"Lešení řadové trubkové lehké šířky 0,9 m", u"m2", 320.0, null, 85.0, u"009", u"01", u"SO 01"},
         {{2, 320}}, true},
        {{u"Výkop jámy v hornině tř. 3", u"m3", 120.5, null, 185.5, u"001", u"01", u"SO 01"},
         {{2, 60.25}, {4, 60.25}}, false},
        {{u"Základové pasy z betonu prostého C 16/20", u"m3", 35.2, null, 2850.0, u"001", u"01", u"SO 01"},
         {{4, 20}}, false},
        {{u"Omítka vápenocementová štuková vnitřních stěn", u"m2", 512.35, null, 289.9, u"006", u"02", u"SO 01"},
         {{7, 128.09}}, false},
        {{u"Malba z malířských směsí dvojnásobná, bílá", u"m2", 830.0, null, 48.0, u"006", u"02", u"SO 02"},
         {}, false},
        {{u"Tepelná izolace fasády z desek EPS tl. 160 mm", u"m2", 410.2, null, 960.0, u"006", u"02", u"SO 02"},
         {{4, 100}, {7, 150.2}}, false},
        {{u"Oplechování parapetů z titanzinkového plechu", u"m", 36.5, null, 540.0, u"006", u"02", u"SO 02"},
         {{7, 36.5}}, false},
        {{u"Přesun hmot pro budovy zděné výšky do 12 m", u"t", 152.34, null, 420.0, u"099", u"", u"SO 02"},
         {{2, 40}, {4, 40}, {7, 40}}, false},
        {{u"Vnitrostaveništní doprava suti do 10 m", u"t", 48.2, null, 310.0, u"099", u"", u"SO 02"},
         {}, false},
    };
    int id = 1;
    for (const TPumpItem &p : items) {
        const TSampleItem &s = p.Item;
        TItemSpec I;
        I.Id = id++;
        I.Order = I.Id;
        // Item 1 gets 210001 + 53 = 210054.
        I.Code = QStringLiteral("%1").arg(210001 + I.Id * 53);
        I.Descr = QString::fromUtf16(s.Descr);
        I.Unit = QString::fromUtf16(s.Unit);
        I.Q = s.Q;
        I.UnitPrice = s.UnitPrice;
        I.Hsc = {QString::fromUtf16(s.Part), QString::fromUtf16(s.Group), QString::fromUtf16(s.Object)};
        I.IteGUID = random.Guid();
        I.ExpItemGUID = random.Guid();
        if (p.Locked)
            I.PumLock = QStringLiteral("T");
        // Item 5 is the excavation, and the calculation text is built from that row's own
        // quantity, 120.5; change both together.
        if (I.Id == 5) {
            I.FullDescr = LongText();
            I.QBill = BillText(120.5);
            I.Comment = QStringLiteral("Výkop ručně u stávajících sítí.");
        }
        builder.AddDrawdownItem(1, I);
        // Only drawings in period 7 carry a note; the others pass an empty string.
        for (const auto &[perID, q] : p.Drawn)
            builder.AddDrawn(I.Id, perID, q, perID == 7 ? QStringLiteral("Převzato technickým dozorem.") : QString());
    }
    return builder.Write();
}

// The common small base of the edge files. Twelve items are enough for one own item in a
// single-demand offer; split over two demands, six each, there is none.
TBdkGenOptions EdgeOptions(const char *AType)
{
    TBdkGenOptions options;
    options.Type = QString::fromLatin1(AType);
    options.Items = 12;
    options.Seed = 3;
    options.Fill = 0.7;
    return options;
}

} // namespace

// Rejects an unknown type or options out of range by throwing before anything is built.
QByteArray BdkGenerate(const TBdkGenOptions &O)
{
    if (O.Type != QLatin1String("demand") && O.Type != QLatin1String("pump"))
        throw Exception(QStringLiteral("unknown document type \"%1\" (demand or pump)").arg(O.Type));
    // The negated comparisons also reject a NaN Fill, which would pass plain tests for being below
    // 0 or above 1. Versions and Demands must be at least 1 because the item count is divided by
    // the number of groups; zero items, periods or levels are accepted.
    if (O.Items < 0 || O.Periods < 0 || O.Levels < 0 || O.GroupLevels < 0 || O.Versions < 1 || O.Demands < 1 || O.LongComment < 0 || O.LongDescr < 0 || !(O.Fill >= 0) ||
        !(O.Fill <= 1))
        throw Exception(QStringLiteral("invalid generator options"));
    return GenerateDocument(O);
}

// The type must match exactly, including case; anything else throws.
QByteArray BdkGenerateSample(const QString &AType)
{
    if (AType == QLatin1String("demand"))
        return DemandSample();
    if (AType == QLatin1String("pump"))
        return PumpSample();
    throw Exception(QStringLiteral("unknown sample \"%1\" (demand or pump)").arg(AType));
}

// Each name here has a branch in BdkGenerateEdge, which throws on names it does not know, so a new
// edge file must be added in both places.
QStringList BdkEdgeNames()
{
    return {QStringLiteral("no-document"),    QStringLiteral("lowercase-names"), QStringLiteral("type-caps"),
            QStringLiteral("version-6"),      QStringLiteral("version-8"),       QStringLiteral("missing-tables"),
            QStringLiteral("tolerant-item"),  QStringLiteral("empty-document"),  QStringLiteral("orphans"),
            QStringLiteral("two-versions"),   QStringLiteral("two-demands"),     QStringLiteral("stale-tail")};
}

// Each branch only sets options and hooks, and the common call at the end builds the document;
// "stale-tail" alone returns early, as it appends to the finished bytes. Branches that need a
// drawdown document replace the options as a whole, so any further option has to be set after
// that.
QByteArray BdkGenerateEdge(const QString &AName)
{
    TGenHooks hooks;
    TBdkGenOptions options = EdgeOptions("demand");
    if (AName == QLatin1String("no-document")) {
        hooks.BeforeWrite = [](TDocumentBuilder &B) { B.Drop(QStringLiteral("BDX_DOCUMENT")); };
    } else if (AName == QLatin1String("lowercase-names")) {
        hooks.BeforeWrite = [](TDocumentBuilder &B) { B.LowerCaseNames(); };
    } else if (AName == QLatin1String("type-caps")) {
        hooks.Header = [](THeaderSpec &H) { H.DocType = QStringLiteral("BD4.DEMAND"); };
    } else if (AName == QLatin1String("version-6") || AName == QLatin1String("version-8")) {
        // Reads the version from the last character of the name, so it works for single digits
        // only: "version-8" gives 8.
        const int version = AName.back().digitValue();
        // Captured by value because the hook runs from the call at the end, when this branch's
        // local variable no longer exists.
        hooks.Header = [version](THeaderSpec &H) { H.DocVersion = version; };
    } else if (AName == QLatin1String("missing-tables")) {
        // The tables are dropped after they have been filled, so the rest of the document is
        // generated as usual.
        hooks.BeforeWrite = [](TDocumentBuilder &B) {
            B.Drop(QStringLiteral("BDX_PROFIRM"));
            B.Drop(QStringLiteral("BDX_ITEM"));
        };
    } else if (AName == QLatin1String("tolerant-item")) {
        options = EdgeOptions("pump");
        // A drawdown item table of another shape: an extra column, a wider
        // code and no iteGUID.
        hooks.Fields = [](const TBDXTableDef &ADef, TDAFieldCollection &AFields) {
            // Leaves the fields of the other tables unchanged.
            if (ADef.TableName() != QLatin1String("BDX_ITEM"))
                return;
            AFields.Add(QStringLiteral("xyz"), datString, 20);
            AFields.FieldByName(QStringLiteral("iteCode"))->SetSize(60);
            AFields.Remove(AFields.FieldByName(QStringLiteral("iteGUID")));
        };
        hooks.Rows = [](TDocumentBuilder &B, TRandom &) {
            B.Commit();
            TDADataTable *items = B.Table(QStringLiteral("BDX_ITEM"));
            TDAField *extra = items->FieldByName(QStringLiteral("xyz"));
            int n = 0;
            // Gives the extra column a different text in each row, numbered from 1. Each row is
            // put into edit mode before the value is set and posted before moving on.
            for (items->First(); !items->Eof(); items->Next()) {
                items->Edit();
                extra->SetAsString(QStringLiteral("navíc č. %1").arg(++n));
                items->Post();
            }
        };
    } else if (AName == QLatin1String("empty-document")) {
        // Only the flag for the document row changes; the generic items are still added.
        hooks.Header = [](THeaderSpec &H) { H.DocumentRow = false; };
    } else if (AName == QLatin1String("orphans")) {
        options = EdgeOptions("pump");
        // Keeps the generated drawings out, so that the rows added by hand below are the only
        // ones.
        hooks.DrawRows = false;
        hooks.Rows = [](TDocumentBuilder &B, TRandom &) {
            B.AddDrawn(1, 1, 4.5);
            B.AddDrawn(1, 2, 3.0);
            B.AddDrawn(2, 1, 0.0);                 // an empty drawing
            B.AddDrawn(3, 2, Value::Null());       // no quantity
            B.AddDrawn(1, 77, 5.0);                // a period the project lacks
            B.Row(QStringLiteral("BDX_ITEMHSC"), {{"iteID", 1}, {"hscID", 99}, {"hsc", "X99"}}); // an unknown level
        };
    } else if (AName == QLatin1String("two-versions")) {
        options = EdgeOptions("pump");
        // The twelve items are split evenly, six to each version.
        options.Versions = 2;
    } else if (AName == QLatin1String("two-demands")) {
        options.Demands = 2;
    } else if (AName == QLatin1String("stale-tail")) {
        // Old bytes behind the directory, as an in-place save of a shorter
        // document once left them.
        return GenerateDocument(options) + QStringLiteral("STARÁ DATA: jednotková cena 1 234,50 Kč").toUtf8();
    } else {
        throw Exception(QStringLiteral("unknown edge file \"%1\"").arg(AName));
    }
    return GenerateDocument(options, hooks);
}

// Passes the bytes on unchanged; writing and replacing the file is left entirely to
// ReplaceFileContent.
void BdkWriteFile(const QString &AFileName, const QByteArray &ABytes)
{
    ReplaceFileContent(AFileName, ABytes);
}
