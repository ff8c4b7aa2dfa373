#pragma once
// Data sources and data links. A data source names a table; the controls
// bound to it are data links, which receive the table's data events through
// one virtual call. Detail tables name their master through a data source.

#include "uDATypes.h"

#include <QObject>
#include <vector>

class TDADataTable;
class TDADataSource;

class TDADataLink {
public:
    TDADataLink() = default;
    virtual ~TDADataLink();
    TDADataLink(const TDADataLink &) = delete;
    TDADataLink &operator=(const TDADataLink &) = delete;

    TDADataSource *DataSource() const { return m_dataSource; }
    void SetDataSource(TDADataSource *source);
    TDADataTable *DataSet() const;
    // A data source is set, enabled, and its table is open.
    bool Active() const;

protected:
    friend class TDADataSource;
    virtual void DataEvent(TDataEvent event, const TDADataEventInfo &info) = 0;

private:
    TDADataSource *m_dataSource = nullptr;
};

class TDADataSource : public QObject {
    Q_OBJECT
public:
    explicit TDADataSource(QObject *owner = nullptr);
    ~TDADataSource() override;

    TDADataTable *DataSet() const { return m_table; }
    TDADataTable *DataTable() const { return m_table; }
    void SetDataSet(TDADataTable *table);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    const std::vector<TDADataLink *> &Links() const { return m_links; }
    // Tables whose master source this is, in link order.
    const std::vector<TDADataTable *> &DetailTables() const { return m_details; }

private:
    friend class TDADataTable;
    friend class TDADataLink;
    friend struct TDATablePrivate;
    void NotifyDataEvent(TDataEvent event, const TDADataEventInfo &info);
    void TableDestroyed();

    TDADataTable *m_table = nullptr;
    std::vector<TDADataLink *> m_links;
    std::vector<TDADataTable *> m_details;
    bool m_enabled = true;
};
