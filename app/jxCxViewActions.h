#pragma once
// The grid view actions: expanding and collapsing the data groups of the
// focused view (all of them, or down to a level), the detail levels, and
// clearing the sort of every column.

#include "jxCxCustomAction.h"

// Enabled on views with at least one grouped column.
class TjxCxExpandAction : public TjxCustomCxAction {
    Q_OBJECT
public:
    using TjxCustomCxAction::TjxCustomCxAction;
    bool SupportsTarget(const TjxCxTarget &ATarget) override;
};

class TcxExpandAll : public TjxCxExpandAction {
    Q_OBJECT
public:
    explicit TcxExpandAll(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Rozbalit vše"); }
    void ExecuteOnTarget(const TjxCxTarget &ATarget) override;
};

class TcxCollapseAll : public TjxCxExpandAction {
    Q_OBJECT
public:
    explicit TcxCollapseAll(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Sbalit vše"); }
    void ExecuteOnTarget(const TjxCxTarget &ATarget) override;
};

class TcxExpandLevel : public TjxCxExpandAction {
    Q_OBJECT
public:
    explicit TcxExpandLevel(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override;
    void ExecuteOnTarget(const TjxCxTarget &ATarget) override;
    int Level() const { return FLevel; }
    // A new level recomputes the default caption; a caption (and hint) not
    // customized follows it.
    void SetLevel(int ALevel);

private:
    int FLevel = 0;
};

// Enabled on views whose level has child levels (none in this program's forms).
class TjxCxDetailAction : public TjxCustomCxAction {
    Q_OBJECT
public:
    using TjxCustomCxAction::TjxCustomCxAction;
    bool SupportsTarget(const TjxCxTarget &ATarget) override;
    void ExecuteOnTarget(const TjxCxTarget &) override {}
};

class TcxCollapseDetails : public TjxCxDetailAction {
    Q_OBJECT
public:
    explicit TcxCollapseDetails(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Sbalit všechny detaily"); }
};

class TcxExpandDetails : public TjxCxDetailAction {
    Q_OBJECT
public:
    explicit TcxExpandDetails(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Rozbalit detaily"); }
};

class TcxClearColumnSort : public TjxCustomCxAction {
    Q_OBJECT
public:
    explicit TcxClearColumnSort(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Zrušit třídění sloupců"); }
    bool SupportsTarget(const TjxCxTarget &ATarget) override;
    void ExecuteOnTarget(const TjxCxTarget &ATarget) override;
};
