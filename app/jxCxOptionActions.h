#pragma once
// The option actions: checkable switches of one display or customizing
// option of the focused view (indicator, footer, header, automatic row height
// and column width, group-by box, band headers, grid lines, preview, find
// panel, column filtering, column hiding on grouping, filter row, the layout
// view's record caption).
//
// One class, TjxCxOptionsAction, does the work from a table with a row per
// option (jxCxOptionActions.cpp): its caption, on which views it applies and
// how it reads and writes the option there. The named classes only pick
// their row, so that every action keeps its own class.

#include "jxCxCustomAction.h"

enum class TjxCxOption {
    Indicator,
    Footer,
    Header,
    CellAutoHeight,
    ColumnAutoWidth,
    GroupByBox,
    BandHeaders,
    GridLines,
    Preview,
    FindPanel,
    ColumnFiltering,
    ColumnHidingOnGrouping,
    FilterRow,
    RecordCaption,
};
constexpr int cxOptionCount = int(TjxCxOption::RecordCaption) + 1;

// A switch of one option of the target's view; its checked state follows the
// option, and it is unchecked while disabled.
class TjxCxOptionsAction : public TjxCustomCxAction {
    Q_OBJECT
public:
    TjxCxOptionsAction(QObject *AOwner, TjxCxOption AOption);
    TjxCxOption Option() const { return FOption; }
    QString GetDefaultCaption() const override;
    bool SupportsTarget(const TjxCxTarget &ATarget) override;
    void UpdateTarget(QObject *ATarget) override;
    void ExecuteOnTarget(const TjxCxTarget &ATarget) override;

    // The option's value on a target; false when the option has none there.
    static bool ReadOption(TjxCxOption AOption, const TjxCxTarget &ATarget, bool &AValue);
    // Sets the option's value on a target; nothing where it has none.
    static void WriteOption(TjxCxOption AOption, const TjxCxTarget &ATarget, bool AValue);

private:
    TjxCxOption FOption;
};

class TcxShowIndicator : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxShowIndicator(QObject *AOwner = nullptr) : TjxCxOptionsAction(AOwner, TjxCxOption::Indicator) {}
};
class TcxShowFooter : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxShowFooter(QObject *AOwner = nullptr) : TjxCxOptionsAction(AOwner, TjxCxOption::Footer) {}
};
class TcxShowHeader : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxShowHeader(QObject *AOwner = nullptr) : TjxCxOptionsAction(AOwner, TjxCxOption::Header) {}
};
class TcxSetCellAutoHeight : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxSetCellAutoHeight(QObject *AOwner = nullptr) : TjxCxOptionsAction(AOwner, TjxCxOption::CellAutoHeight) {}
};
class TcxSetColumnAutoWidth : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxSetColumnAutoWidth(QObject *AOwner = nullptr) : TjxCxOptionsAction(AOwner, TjxCxOption::ColumnAutoWidth) {}
};
class TcxShowGroupByBox : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxShowGroupByBox(QObject *AOwner = nullptr) : TjxCxOptionsAction(AOwner, TjxCxOption::GroupByBox) {}
};
class TcxShowBandHeaders : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxShowBandHeaders(QObject *AOwner = nullptr) : TjxCxOptionsAction(AOwner, TjxCxOption::BandHeaders) {}
};
class TcxShowGridLines : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxShowGridLines(QObject *AOwner = nullptr) : TjxCxOptionsAction(AOwner, TjxCxOption::GridLines) {}
};
class TcxShowPreview : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxShowPreview(QObject *AOwner = nullptr) : TjxCxOptionsAction(AOwner, TjxCxOption::Preview) {}
};
class TcxShowFindPanel : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxShowFindPanel(QObject *AOwner = nullptr) : TjxCxOptionsAction(AOwner, TjxCxOption::FindPanel) {}
};
class TcxSetColumnFiltering : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxSetColumnFiltering(QObject *AOwner = nullptr) : TjxCxOptionsAction(AOwner, TjxCxOption::ColumnFiltering) {}
};
class TcxSetColumnHidingOnGrouping : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxSetColumnHidingOnGrouping(QObject *AOwner = nullptr)
        : TjxCxOptionsAction(AOwner, TjxCxOption::ColumnHidingOnGrouping)
    {
    }
};
class TcxShowFilterRow : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxShowFilterRow(QObject *AOwner = nullptr) : TjxCxOptionsAction(AOwner, TjxCxOption::FilterRow) {}
};
class TcxLayoutViewShowRecordCaption : public TjxCxOptionsAction {
    Q_OBJECT
public:
    explicit TcxLayoutViewShowRecordCaption(QObject *AOwner = nullptr)
        : TjxCxOptionsAction(AOwner, TjxCxOption::RecordCaption)
    {
    }
};
