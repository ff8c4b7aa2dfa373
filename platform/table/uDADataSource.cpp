// Data sources and data links: a source names a table and passes the table's
// data events on to the links bound to it.

#include "uDADataSource.h"

#include "uDATablePrivate.h"

#include <algorithm>

// Unbinding takes this link out of the source's m_links, which holds plain pointers, so the source
// is not left calling a destroyed link.
TDADataLink::~TDADataLink()
{
    SetDataSource(nullptr);
}

void TDADataLink::SetDataSource(TDADataSource *source)
{
    if (source == m_dataSource)
        return;
    if (m_dataSource) {
        auto &links = m_dataSource->m_links;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    m_dataSource = source;
    if (m_dataSource)
        m_dataSource->m_links.push_back(this);
}

TDADataTable *TDADataLink::DataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

bool TDADataLink::Active() const
{
    return m_dataSource && m_dataSource->Enabled() && m_dataSource->DataSet() && m_dataSource->DataSet()->Active();
}

TDADataSource::TDADataSource(QObject *owner) : QObject(owner) {}

TDADataSource::~TDADataSource()
{
    // detail tables lose their master source
    const std::vector<TDADataTable *> details = m_details;
    for (TDADataTable *t : details)
        t->SetMasterSource(nullptr);
    // Clears the table while the links are still bound, so an enabled source can tell them that
    // DataSet() is now null. Only then do the links lose their pointer back, which keeps a link's
    // later SetDataSource or destructor from touching the dead source.
    SetDataSet(nullptr);
    for (TDADataLink *l : m_links)
        l->m_dataSource = nullptr;
    m_links.clear();
}

void TDADataSource::SetDataSet(TDADataTable *table)
{
    if (table == m_table)
        return;
    TDADataTable *old = m_table;
    if (old) {
        auto &dss = old->d->DataSources;
        dss.erase(std::remove(dss.begin(), dss.end(), this), dss.end());
        for (TDADataTable *t : m_details) {
            auto &det = old->d->Details;
            det.erase(std::remove(det.begin(), det.end(), QPointer<TDADataTable>(t)), det.end());
        }
    }
    // Set before the event goes out, so a handler that asks DataSet() gets the new table.
    m_table = table;
    if (table) {
        table->d->DataSources.push_back(this);
        for (TDADataTable *t : m_details)
            table->d->Details.push_back(QPointer<TDADataTable>(t));
    }
    NotifyDataEvent(deDataSetChange, TDADataEventInfo{TDADataEventInfo::chReset, -1, -1, nullptr});
    const std::vector<TDADataTable *> details = m_details;
    for (TDADataTable *t : details)
        if (t->Active()) {
            t->d->ResolveLink();
            t->DoMasterChanged();
        }
}

void TDADataSource::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    TDADataEventInfo info;
    info.Change = TDADataEventInfo::chReset;
    // Calls the links directly because NotifyDataEvent returns at once on a disabled source, and
    // the links must hear of the disabling too.
    for (TDADataLink *l : std::vector<TDADataLink *>(m_links))
        l->DataEvent(deDataSetChange, info);
}

void TDADataSource::NotifyDataEvent(TDataEvent event, const TDADataEventInfo &info)
{
    if (!m_enabled)
        return;
    // Works on a snapshot, because a handler may change m_links. A link that an earlier handler
    // removed is skipped, and one added meanwhile waits for the next event.
    const std::vector<TDADataLink *> links = m_links;
    for (TDADataLink *l : links) {
        // a handler may detach links while we go
        if (std::find(m_links.begin(), m_links.end(), l) != m_links.end())
            l->DataEvent(event, info);
    }
}

void TDADataSource::TableDestroyed()
{
    // Only the pointer is cleared; SetDataSet would reach into the private data of a table that is
    // being destroyed.
    m_table = nullptr;
    TDADataEventInfo info;
    info.Change = TDADataEventInfo::chReset;
    NotifyDataEvent(deDataSetChange, info);
}
