// Remembered state of forms and data modules: the module state and its child
// states, restored when the module is created and saved when it closes.

#include "jxStates.h"

#include "RtlApplication.h"
#include "RtlScreen.h"
#include "jxCfgStorage.h"
#include "jxClassRepository.h"
#include "jxClassesStreams.h"
#include "jxClassesStrings.h"
#include "jxUtils.h"

#include <QBuffer>

#include <memory>

namespace {

const QString SInvalidPropertyValue = QStringLiteral("Invalid property value");

// Casts across from QObject to the storage interface; null means either no object or one that is
// not a storage, and SetStorage tells the two apart by testing the object first.
IjxCfgStorage *StorageIntf(QObject *AStorage)
{
    return AStorage ? dynamic_cast<IjxCfgStorage *>(AStorage) : nullptr;
}

// Reads a stream value; a value nobody can read counts as missing.
int ReadStreamOrNothing(IjxCfgStorage *AStorage, const QString &ASection, const QString &AKey, QBuffer &ABuffer)
{
    try {
        return AStorage->ReadStream(ASection, AKey, &ABuffer);
    } catch (const EJxCfgStorageError &) {
    } catch (const EZipStreamError &) {
    }
    // A failed read may have left part of the value behind; the buffer is emptied so that callers
    // who ignore the result see the same as for a missing value. Exceptions of other types pass
    // through.
    ABuffer.buffer().clear();
    ABuffer.seek(0);
    return -1;
}

// Needed wherever one buffer serves several values: without clearing, a short value would keep the
// tail of a longer one before it.
void ResetBuffer(QBuffer &ABuffer)
{
    ABuffer.buffer().clear();
    ABuffer.seek(0);
}

// Ends each line, the last one included, with CR LF; an empty list gives an empty text. The binary
// modes store this text as UTF-8 and read it back with SetText.
QString ListText(const TStringList &AList)
{
    QString text;
    for (int i = 0; i < AList.Count(); ++i)
        text += AList[i] + QStringLiteral("\r\n");
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// TJxCustomState

TJxCustomState::TJxCustomState(QObject *AOwner) : QObject(AOwner) {}

TJxCustomState::~TJxCustomState() = default;

// The type is checked before the assignment, so a refused object leaves the former storage in
// place. Null is accepted and means that this state has no storage of its own.
void TJxCustomState::SetStorage(QObject *Value)
{
    if (Value && !StorageIntf(Value))
        throw EPropertyError(SInvalidPropertyValue);
    FStorage = Value;
}

// Runs the work unless the state is inactive or the same operation is already running, in which
// case the call silently does nothing. Saving and restoring have separate flags, so one may still
// be called from within the other. The flag is cleared on an exception too; otherwise a single
// failure would block that operation for good.
void TJxCustomState::Guarded(bool &AFlag, void (TJxCustomState::*AWork)())
{
    if (!FActive || AFlag)
        return;
    AFlag = true;
    try {
        (this->*AWork)();
    } catch (...) {
        AFlag = false;
        throw;
    }
    AFlag = false;
}

void TJxCustomState::SaveState()
{
    Guarded(FSaving, &TJxCustomState::DoSaveState);
}

void TJxCustomState::RestoreState()
{
    Guarded(FRestoring, &TJxCustomState::DoRestoreState);
}

// ---------------------------------------------------------------------------
// TJxCustomChildState

TJxCustomChildState::TJxCustomChildState(QObject *AOwner) : TJxCustomState(AOwner) {}

TJxCustomChildState::~TJxCustomChildState() = default;

// Key for the modes that pack everything into one value. Without an explicit name it is '$' and
// the object name, for example "$Form" for the form state that TJxModuleChildStates creates.
QString TJxCustomChildState::SingleKeyName() const
{
    return FSingleKeyName.isEmpty() ? u'$' + objectName() : FSingleKeyName;
}

// Climbs the owner chain from this object's owner to the nearest TJxCustomState, passing over
// owners of other classes such as TJxModuleChildStates. The depth limit ends the walk even if the
// chain is circular.
TJxCustomState *TJxCustomChildState::ModuleStateOf() const
{
    int depth = 0;
    for (QObject *o = JxGetOwner(this); o && depth < JxMaxOwnerDepth; o = JxGetOwner(o), ++depth)
        if (auto *state = qobject_cast<TJxCustomState *>(o))
            return state;
    return nullptr;
}

// An explicit section is used whole, with nothing added. Otherwise the section is built from the
// module state's: with "TMainForm" there and the object name "Form", the result is
// "TMainForm\Form", or just "TMainForm" when FNameInSection is off.
QString TJxCustomChildState::GetSection() const
{
    if (!FSection.isEmpty())
        return FSection;
    TJxCustomState *moduleState = ModuleStateOf();
    QString section = moduleState ? moduleState->GetSection() : QString();
    if (FNameInSection)
        section += u'\\' + objectName();
    return section;
}

// A storage set on the child wins over the one of the module state, so a single child can be kept
// elsewhere while the others share the common storage.
QObject *TJxCustomChildState::GetStorage() const
{
    if (QObject *own = TJxCustomState::GetStorage())
        return own;
    TJxCustomState *moduleState = ModuleStateOf();
    return moduleState ? moduleState->GetStorage() : nullptr;
}

// Lends the storage to SaveValues or RestoreValues: FStorageIntf is set only for the duration of
// the call, so these two must not be run by another route. The storage is opened for the work and
// put back to its former active state, on an exception as well. With no usable storage the
// operation is skipped without an error.
void TJxCustomChildState::WithStorage(void (TJxCustomChildState::*AValues)())
{
    IjxCfgStorage *storage = StorageIntf(GetStorage());
    if (!storage)
        return;
    const bool wasActive = storage->GetActive();
    storage->SetActive(true);
    FStorageIntf = storage;
    try {
        (this->*AValues)();
    } catch (...) {
        FStorageIntf = nullptr;
        storage->SetActive(wasActive);
        throw;
    }
    FStorageIntf = nullptr;
    storage->SetActive(wasActive);
}

void TJxCustomChildState::DoSaveState()
{
    WithStorage(&TJxCustomChildState::SaveValues);
}

void TJxCustomChildState::DoRestoreState()
{
    WithStorage(&TJxCustomChildState::RestoreValues);
}

// ---------------------------------------------------------------------------
// Component links

TJxComponentFilerLink::TJxComponentFilerLink(QObject *ACollection) : QObject(ACollection) {}

// The connections belong to the collection as receiver, so they would outlive the link unless they
// are cut here.
TJxComponentFilerLink::~TJxComponentFilerLink()
{
    disconnect(FComponentWatch);
    disconnect(FFilerWatch);
}

IjxComponentFiler *TJxComponentFilerLink::FilerIntf() const
{
    return FFiler ? dynamic_cast<IjxComponentFiler *>(FFiler.data()) : nullptr;
}

// Makes the link vanish together with the object it refers to. The former connection is cut first,
// so each end has one watch at most, and a null object just ends the watching. A link without a
// parent collection is not watched.
void TJxComponentFilerLink::Watch(QMetaObject::Connection &AConnection, QObject *AObject)
{
    disconnect(AConnection);
    AConnection = {};
    QObject *collection = parent();
    if (!AObject || !collection)
        return;
    // Component and filer are watched separately, so the link may be gone before a notification
    // arrives; the QPointer then reads null and nothing is deleted twice.
    QPointer<TJxComponentFilerLink> self(this);
    AConnection = connect(AObject, &QObject::destroyed, collection, [self] {
        if (self)
            delete self.data();
    });
}

// The end set last wins: a filer that cannot process the new component is dropped, not the
// component.
void TJxComponentFilerLink::SetComponent(QObject *Value)
{
    FComponent = Value;
    Watch(FComponentWatch, Value);
    if (FComponent && FFiler && !FilerIntf()->CanProcess(FComponent)) {
        FFiler = nullptr;
        // The dropped filer must no longer be watched, or its destruction would still delete this
        // link.
        Watch(FFilerWatch, nullptr);
    }
}

// Mirror image of SetComponent: here an unsuitable component is dropped in favour of the new
// filer. An object that is no component filer raises before anything changes.
void TJxComponentFilerLink::SetFiler(QObject *Value)
{
    if (Value && !dynamic_cast<IjxComponentFiler *>(Value))
        throw EPropertyError(SInvalidPropertyValue);
    FFiler = Value;
    Watch(FFilerWatch, Value);
    if (FComponent && FFiler && !FilerIntf()->CanProcess(FComponent)) {
        FComponent = nullptr;
        Watch(FComponentWatch, nullptr);
    }
}

void TJxComponentFilerLink::Assign(const TJxComponentFilerLink *Source)
{
    if (!Source)
        return;
    // Both ends are cleared first so that CanProcess is not asked about the new component together
    // with the old filer. The setters then replace the watches.
    FComponent = nullptr;
    FFiler = nullptr;
    SetComponent(Source->Component());
    SetFiler(Source->Filer());
}

// Gives "Grid1 => Filer1" for a full link, "Grid1 => " without a filer, "=> Filer1" without a
// component, and the class name with the link's index when both are unset.
QString TJxComponentFilerLink::DisplayName() const
{
    auto *links = qobject_cast<TJxComponentFilerLinks *>(parent());
    const QObject *module = links ? GetOwnerModule(JxGetOwner(links)) : nullptr;
    // Objects in the same module as the link collection go by their plain name; others need the
    // component path to be told apart.
    auto nameOf = [module](const QObject *AObject) {
        if (module && GetOwnerModule(const_cast<QObject *>(AObject)) == module)
            return AObject->objectName();
        return GetComponentPath(AObject);
    };
    if (FComponent)
        return nameOf(FComponent) + QStringLiteral(" => ") + (FFiler ? nameOf(FFiler) : QString());
    if (FFiler)
        return QStringLiteral("=> ") + nameOf(FFiler);
    return JxClassName(this) + QString::number(links ? links->IndexOf(this) : 0);
}

TJxComponentFilerLinks::TJxComponentFilerLinks(QObject *AState) : TJxCollection(AState) {}

TJxComponentFilerLinks::~TJxComponentFilerLinks() = default;

// The filer is set last, so if it cannot process the component, the returned link holds the filer
// but no component. The cast relies on the collection creating items of this link class.
TJxComponentFilerLink *TJxComponentFilerLinks::AddLink(QObject *AComponent, QObject *AFiler)
{
    auto *link = static_cast<TJxComponentFilerLink *>(Add());
    link->SetComponent(AComponent);
    link->SetFiler(AFiler);
    return link;
}

// Compares pointers and returns the first match, so later links to the same component are not
// found. A null argument finds the first link without a component.
TJxComponentFilerLink *TJxComponentFilerLinks::LinkByComponent(const QObject *AComponent) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetLink(i)->Component() == AComponent)
            return GetLink(i);
    return nullptr;
}

TJxComponentFilerLink *TJxComponentFilerLinks::LinkByFiler(const QObject *AFiler) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetLink(i)->Filer() == AFiler)
            return GetLink(i);
    return nullptr;
}

// ---------------------------------------------------------------------------
// TJxComponentState

TJxComponentState::TJxComponentState(QObject *AOwner)
    : TJxCustomChildState(AOwner), FLinks(new TJxComponentFilerLinks(this))
{
    FLinks->setObjectName(QStringLiteral("Links"));
}

TJxComponentState::~TJxComponentState() = default;

// Builds the key a component's state is stored under; saving and restoring must get the same
// result or the state is lost. A component owned directly by the module goes by its name. For
// others the module's own prefix is cut off: in module "MainForm", the path
// "MainForm.Frame1.Grid1" becomes "Frame1.Grid1". Paths that start elsewhere are kept whole.
QString TJxComponentState::LinkKey(const QObject *AComponent) const
{
    QObject *module = GetOwnerModule(const_cast<TJxComponentState *>(this));
    if (module && JxGetOwner(AComponent) == module)
        return AComponent->objectName();
    const QString path = GetComponentPath(AComponent);
    // The dot is part of the prefix, so a path such as "MainForm2.Grid1" is not cut for the module
    // "MainForm".
    if (module && !module->objectName().isEmpty() && path.startsWith(module->objectName() + u'.'))
        return path.mid(module->objectName().size() + 1);
    return path;
}

// Writes one stream per complete link, each under the key of its component. Links lacking a
// component or filer are skipped, and what is stored for them stays as it is.
void TJxComponentState::SaveValues()
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    const QString section = GetSection();
    for (int i = 0; i < FLinks->Count(); ++i) {
        TJxComponentFilerLink *link = FLinks->GetLink(i);
        IjxComponentFiler *filer = link->FilerIntf();
        if (!link->Component() || !filer)
            continue;
        ResetBuffer(buffer);
        filer->SaveComponent(link->Component(), &buffer);
        // The filer leaves the position behind the data it wrote; the storage has to get the
        // stream from its start.
        buffer.seek(0);
        FStorageIntf->WriteStream(section, LinkKey(link->Component()), &buffer);
    }
}

void TJxComponentState::RestoreValues()
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    const QString section = GetSection();
    for (int i = 0; i < FLinks->Count(); ++i) {
        TJxComponentFilerLink *link = FLinks->GetLink(i);
        IjxComponentFiler *filer = link->FilerIntf();
        if (!link->Component() || !filer)
            continue;
        ResetBuffer(buffer);
        // The result is ignored on purpose of the loop: when nothing is stored or it cannot be
        // read, the filer is still called, with an empty buffer, and decides itself what that
        // means.
        ReadStreamOrNothing(FStorageIntf, section, LinkKey(link->Component()), buffer);
        buffer.seek(0);
        filer->RestoreComponent(link->Component(), &buffer);
    }
}

// ---------------------------------------------------------------------------
// TJxFormState

TJxFormState::TJxFormState(QObject *AOwner) : TJxCustomChildState(AOwner) {}

TJxFormState::~TJxFormState() = default;

// Works out what stored coordinates are relative to: a monitor, an origin and a screen size. The
// main form decides the monitor if it supports placement. Without such a main form, saving
// measures the form itself, while restoring takes the primary monitor. Saving and restoring both
// go through here, so a change to one side must suit the other.
TJxPlacementReference TJxFormState::Reference(QObject *AForm, bool ASaving) const
{
    TScreenService *screen = ScreenService();
    std::vector<QRect> monitors;
    for (int i = 0; i < screen->MonitorCount(); ++i)
        monitors.push_back(screen->MonitorBounds(i));
    const int primary = screen->PrimaryMonitorIndex();
    QObject *mainForm = screen->MainForm();
    auto *mainPlacement = mainForm ? qobject_cast<IJxFormPlacement *>(mainForm) : nullptr;
    auto *formPlacement = AForm ? qobject_cast<IJxFormPlacement *>(AForm) : nullptr;

    int monitor = primary;
    if (ASaving) {
        IJxFormPlacement *measured = mainPlacement ? mainPlacement : formPlacement;
        if (measured)
            monitor = JxFormPlacement::NearestMonitor(monitors, measured->PlacementBounds());
    } else if (mainPlacement) {
        monitor = JxFormPlacement::NearestMonitor(monitors, mainPlacement->PlacementBounds());
    }
    // An index outside the list falls back to the primary monitor; if that is out of range too,
    // the bounds below are an empty rectangle.
    if (monitor < 0 || monitor >= int(monitors.size()))
        monitor = primary;
    const QRect monitorBounds = monitor >= 0 && monitor < int(monitors.size()) ? monitors[size_t(monitor)] : QRect();

    TJxPlacementReference ref;
    ref.MonitorKey = JxFormPlacement::MonitorKey(monitor, primary);
    const bool isMain = !mainPlacement || mainForm == AForm;
    // The main form, or any form when there is no main form with placement, is placed relative to
    // the monitor's corner. Other forms are placed relative to the main form's client origin, so
    // they follow it when it moves.
    ref.Origin = isMain ? monitorBounds.topLeft() : mainPlacement->PlacementClientOrigin();
    if (FPositionPerMonitor && formPlacement)
        ref.Size = monitorBounds.size();
    else
        ref.Size = screen->MonitorBounds(primary).size();
    return ref;
}

// Brings all three storage modes to the same "Name=Value" lines, so the callers need not know the
// mode. Missing or empty values add no line, and an empty list means that nothing usable is
// stored.
void TJxFormState::ReadStoredList(TStringList &AList)
{
    AList.Clear();
    const QString section = GetSection();
    switch (StorageMode()) {
    case ssmValueList:
        if (!FStorageIntf->SectionExists(section))
            return;
        for (const QString &name : JxFormPlacement::Names()) {
            const QString value = FStorageIntf->ReadString(section, name, QString());
            if (!value.isEmpty())
                AList.Add(name + u'=' + value);
        }
        return;
    case ssmSingleString: {
        // The values in the order they are written, joined by ",".
        const QString text = FStorageIntf->ReadString(section, SingleKeyName(), QString());
        if (text.isEmpty())
            return;
        const QStringList values = text.split(u',');
        // Position alone ties a value to its name, so the order of JxFormPlacement::Names() is
        // part of the stored format. An empty slot is skipped but still counts: ",5" sets nothing
        // for the first name and 5 for the second. Surplus values are ignored.
        for (int i = 0; i < values.size() && i < JxFormPlacement::Names().size(); ++i) {
            const QString value = values[i].trimmed();
            if (!value.isEmpty())
                AList.Add(JxFormPlacement::Names()[i] + u'=' + value);
        }
        return;
    }
    case ssmBinaryData: {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        if (ReadStreamOrNothing(FStorageIntf, section, SingleKeyName(), buffer) <= 0)
            return;
        AList.SetText(QString::fromUtf8(buffer.data()));
        return;
    }
    }
}

// Builds one list of named values from the form and writes it in the chosen mode. With
// FPositionPerMonitor the values stored earlier are merged in, so the old data has to be read
// before anything is written.
void TJxFormState::SaveValues()
{
    QObject *module = GetOwnerModule(this);
    auto *placement = module ? qobject_cast<IJxFormPlacement *>(module) : nullptr;
    TStringList list;
    if (placement) {
        const TJxPlacementReference ref = Reference(module, true);
        TJxFormGeometry geometry;
        geometry.Bounds = placement->PlacementBounds();
        geometry.Maximized = placement->PlacementMaximized();
        // A maximized form reports its maximized bounds; if it can tell its normal bounds, those
        // are stored instead, so that it can return to them later.
        if (auto *normal = dynamic_cast<IjxFormNormalBounds *>(module); normal && geometry.Maximized)
            normal->GetNormalBounds(geometry.Bounds);
        TStringList texts;
        TJxStringsFiler filer(&texts, u'.');
        // The strings filer turns the properties into text lines in a temporary list, from which
        // the values are then picked by name.
        filer.WritePropValue(module, QStringLiteral("WindowState"));
        filer.WritePropValue(module, QStringLiteral("Color"));
        filer.WritePropValue(module, QStringLiteral("DefaultMonitor"));
        JxFormPlacement::BuildList(list, geometry, ref, texts.Values(QStringLiteral("WindowState")),
                                   texts.Values(QStringLiteral("Color")), texts.Values(QStringLiteral("DefaultMonitor")));
        if (FPositionPerMonitor) {
            TStringList stored;
            // Has to come before the section is erased below, or there would be nothing left to
            // merge.
            ReadStoredList(stored);
            JxFormPlacement::MergePerMonitor(list, stored, ref.MonitorKey);
        }
    }
    const QString section = GetSection();
    switch (StorageMode()) {
    case ssmValueList:
        // Erasing first keeps values that are no longer in the list from surviving in the section.
        FStorageIntf->EraseSection(section);
        for (int i = 0; i < list.Count(); ++i)
            FStorageIntf->WriteString(section, list.Names(i), list.ValueFromIndex(i));
        return;
    case ssmSingleString: {
        QStringList values;
        for (int i = 0; i < list.Count(); ++i)
            values.append(list.ValueFromIndex(i));
        // Only the values are written; ReadStoredList recovers the names by position.
        FStorageIntf->WriteString(section, SingleKeyName(), values.join(u','));
        return;
    }
    case ssmBinaryData: {
        QBuffer buffer;
        buffer.setData(ListText(list).toUtf8());
        buffer.open(QIODevice::ReadOnly);
        FStorageIntf->WriteStream(section, SingleKeyName(), &buffer);
        return;
    }
    }
}

// Applies the stored values in a fixed order: position, size, normal bounds, then the properties.
// The form is left alone if it does not support placement or if no values remain for the current
// monitor.
void TJxFormState::RestoreValues()
{
    TStringList list;
    ReadStoredList(list);
    QObject *module = GetOwnerModule(this);
    auto *placement = module ? qobject_cast<IJxFormPlacement *>(module) : nullptr;
    if (!placement)
        return;
    const TJxPlacementReference ref = Reference(module, false);
    // Has to run before the bounds are computed, so that they come from the values for the monitor
    // chosen in Reference.
    JxFormPlacement::ReducePerMonitor(list, ref.MonitorKey);
    if (list.Count() == 0)
        return;

    TJxFormGeometry geometry;
    geometry.Bounds = placement->PlacementBounds();
    geometry.Maximized = placement->PlacementMaximized();
    geometry.Sizeable = placement->PlacementSizeable();
    geometry.PixelsPerInch = placement->PlacementPixelsPerInch();
    const QRect target = JxFormPlacement::RestoredBounds(list, geometry, ref);

    QRect bounds = geometry.Bounds;
    // Only the corner moves here; the present size is kept, so a form that is not sizeable still
    // gets its stored position.
    if (target.topLeft() != bounds.topLeft()) {
        placement->SetPlacementDesigned();
        bounds.moveTopLeft(target.topLeft());
        placement->SetPlacementBounds(bounds);
    }
    if (geometry.Sizeable) {
        // A maximized form is not resized directly. Its stored size reaches it through the normal
        // bounds below, if it supports them.
        if (!geometry.Maximized && target.size() != bounds.size()) {
            placement->SetPlacementDesigned();
            bounds.setSize(target.size());
            placement->SetPlacementBounds(bounds);
        }
        if (auto *normal = dynamic_cast<IjxFormNormalBounds *>(module))
            normal->SetNormalBounds(QRect(bounds.topLeft(), target.size()));
    }
    // Values the list does not hold leave the form as it is.
    const TJxStringsFiler filer(&list, u'.');
    // These come after the bounds, so position and size are set before a stored WindowState can
    // maximize the form.
    for (const QString &name : {QStringLiteral("WindowState"), QStringLiteral("Color"), QStringLiteral("DefaultMonitor")})
        if (list.IndexOfName(name) >= 0)
            filer.ReadPropValue(module, name);
}

// ---------------------------------------------------------------------------
// TJxPropertyState

TJxPropertyState::TJxPropertyState(QObject *AOwner) : TJxCustomChildState(AOwner) {}

TJxPropertyState::~TJxPropertyState() = default;

namespace {

// A repository whose Config section for the class lists exactly the items.
void FillItemsRepository(TJxClassRepository &ARepository, const QString &AClassName, const QStringList &AItems)
{
    // A leading '$' is dropped and blank items are skipped, so "$Font" and "Font" give the same
    // entry. RestoreValues cleans the items in the same way, and the two have to stay in step.
    for (QString item : AItems) {
        if (item.startsWith(u'$'))
            item.remove(0, 1);
        if (!item.trimmed().isEmpty())
            ARepository.IniFile()->WriteString(AClassName + QStringLiteral(".Config"), item.trimmed(), QStringLiteral("1"));
    }
}

} // namespace

// Lets a component filer write the module into an in-memory ini file, limited to the listed items
// by a temporary repository, and copies the resulting lines to the storage. With no items or no
// module the storage is not touched.
void TJxPropertyState::SaveValues()
{
    QObject *module = GetOwnerModule(this);
    if (FItems.isEmpty() || !module)
        return;
    // Declared before the filer, which is given a pointer to it, so that it is destroyed after the
    // filer.
    TJxClassRepository repository;
    FillItemsRepository(repository, JxClassName(module), FItems);
    std::unique_ptr<TJxComponentFiler> filer(new TJxComponentFiler(module));
    if (auto *events = dynamic_cast<IjxPropertyStateEvents *>(module))
        filer->OnStoreProperty = events->GetStorePropertyHandler();
    filer->SetClassRepository(&repository);
    filer->OptionsSave()->SetSaveChilds(false);
    filer->OptionsSave()->SetSaveNonStored(true);
    filer->SetStringsMode(TJxComponentFiler::cfsmSameSection);
    TMemIniFile ini;
    filer->ComponentToMemIniFile(module, &ini);

    TStringList lines;
    ini.ReadSectionValues(QStringLiteral("Component1"), lines);
    // These lines describe the component rather than one of the items, so they are not stored;
    // RestoreValues writes the class name and the name afresh from the live module.
    for (const QString &name : {QStringLiteral("$ClassName"), QStringLiteral("$Name"), QStringLiteral("$Childs")})
        ExtractNamedValue(lines, name);

    const QString section = GetSection();
    if (SaveAsBinary()) {
        QBuffer buffer;
        buffer.setData(ListText(lines).toUtf8());
        buffer.open(QIODevice::ReadOnly);
        FStorageIntf->WriteStream(section, SingleKeyName(), &buffer);
        return;
    }
    // Items removed from the list since the last save would otherwise stay in the section.
    FStorageIntf->EraseSection(section);
    for (int i = 0; i < lines.Count(); ++i)
        FStorageIntf->WriteString(section, lines.Names(i), lines.ValueFromIndex(i));
}

// Reverses SaveValues: the stored lines are filtered by the current items, placed in an in-memory
// ini file in the layout the filer expects, and applied by the filer. Lines of items no longer
// listed are ignored.
void TJxPropertyState::RestoreValues()
{
    QObject *module = GetOwnerModule(this);
    if (!module)
        return;
    const QString section = GetSection();
    TStringList stored;
    if (SaveAsBinary()) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        if (ReadStreamOrNothing(FStorageIntf, section, SingleKeyName(), buffer) > 0)
            stored.SetText(QString::fromUtf8(buffer.data()));
    } else {
        FStorageIntf->ReadSectionValues(section, &stored);
    }

    TMemIniFile ini;
    bool any = false;
    for (QString item : FItems) {
        if (item.startsWith(u'$'))
            item.remove(0, 1);
        item = item.trimmed();
        if (item.isEmpty())
            continue;
        // The trailing dot limits the prefix match to sub-properties: item "Font" takes "Font" and
        // "Font.Size" but not "FontSize".
        const QString nested = item + u'.';
        for (int i = 0; i < stored.Count(); ++i) {
            const QString name = stored.Names(i).trimmed();
            if (name.compare(item, Qt::CaseInsensitive) == 0 || name.startsWith(nested, Qt::CaseInsensitive)) {
                // Overlapping items such as "Font" and "Font.Size" can match the same line; it is
                // then written again under the same name with the same value.
                ini.WriteString(QStringLiteral("Component1"), name, stored.ValueFromIndex(i));
                any = true;
            }
        }
    }
    // With nothing to apply the filer is not run, so its restore handler is not called either.
    if (!any)
        return;
    // SaveValues strips these two lines, so they are put back for the filer, taken from the module
    // as it is now.
    ini.WriteString(QStringLiteral("Component1"), QStringLiteral("$ClassName"), JxClassName(module));
    ini.WriteString(QStringLiteral("Component1"), QStringLiteral("$Name"), module->objectName());

    // The items are the only paths a stored line may set.
    TJxClassRepository repository;
    FillItemsRepository(repository, JxClassName(module), FItems);
    std::unique_ptr<TJxComponentFiler> filer(new TJxComponentFiler(module));
    if (auto *events = dynamic_cast<IjxPropertyStateEvents *>(module))
        filer->OnRestoreProperty = events->GetRestorePropertyHandler();
    filer->SetClassRepository(&repository);
    filer->SetStringsMode(TJxComponentFiler::cfsmSameSection);
    filer->ComponentFromIniFile(module, &ini);
}

// ---------------------------------------------------------------------------
// TJxModuleChildStates

TJxModuleChildStates::TJxModuleChildStates(QObject *AOwner)
    : QObject(AOwner), FCompState(new TJxComponentState(this)), FPropState(new TJxPropertyState(this)),
      FValueState(new TJxValueState(this)), FFormState(new TJxFormState(this))
{
    // The object names are part of the stored format: they go into each child's section and its
    // default single key, so renaming one would cut it off from the values saved before.
    FCompState->setObjectName(QStringLiteral("Components"));
    FPropState->setObjectName(QStringLiteral("Properties"));
    FValueState->setObjectName(QStringLiteral("Values"));
    FFormState->setObjectName(QStringLiteral("Form"));
}

TJxModuleChildStates::~TJxModuleChildStates() = default;

// The order matters, since TJxModuleState saves and restores the children in it: components,
// properties, values, and the form placement last.
std::vector<TJxCustomChildState *> TJxModuleChildStates::Children() const
{
    return {FCompState, FPropState, FValueState, FFormState};
}

// ---------------------------------------------------------------------------
// TJxModuleEventDispatcher

const QString TJxModuleEventDispatcher::DispatcherName = QStringLiteral("__JXMODULEEVENTDISPATCHER__");

// Puts itself between the module and its event handlers: the present handlers are remembered and
// replaced by its own methods, which call both them and the clients. If the owner is not an
// IJxModule, nothing is hooked and Unhook has nothing to undo.
TJxModuleEventDispatcher::TJxModuleEventDispatcher(QObject *AOwner) : QObject(AOwner), FModule(AOwner)
{
    setObjectName(DispatcherName);
    auto *module = AOwner ? qobject_cast<IJxModule *>(AOwner) : nullptr;
    if (!module)
        return;
    TJxModuleEvents &events = module->ModuleEvents();
    FFormEvents = module->ModuleHasFormEvents();
    FOrigOnCreate = events.OnCreate;
    FOrigOnDestroy = events.OnDestroy;
    events.OnCreate = TNotifyEvent(this, &TJxModuleEventDispatcher::ModuleCreate);
    events.OnDestroy = TNotifyEvent(this, &TJxModuleEventDispatcher::ModuleDestroy);
    // Show and close events are hooked only on modules that have them; Unhook uses the same flag
    // to put back exactly these.
    if (FFormEvents) {
        FOrigOnShow = events.OnShow;
        FOrigOnCloseQuery = events.OnCloseQuery;
        FOrigOnClose = events.OnClose;
        events.OnShow = TNotifyEvent(this, &TJxModuleEventDispatcher::FormShow);
        events.OnCloseQuery = TCloseQueryEvent(this, &TJxModuleEventDispatcher::FormCloseQuery);
        events.OnClose = TCloseEvent(this, &TJxModuleEventDispatcher::FormClose);
    }
    FHooked = true;
}

TJxModuleEventDispatcher::~TJxModuleEventDispatcher()
{
    Unhook();
}

void TJxModuleEventDispatcher::Unhook()
{
    if (!FHooked)
        return;
    // Cleared first, so that the destructor's call does nothing once UnRegisterClient has already
    // unhooked.
    FHooked = false;
    // A module being destroyed is past its events; its members may be gone.
    if (!FModule || JxIsDestroying(FModule))
        return;
    auto *module = qobject_cast<IJxModule *>(FModule.data());
    if (!module)
        return;
    TJxModuleEvents &events = module->ModuleEvents();
    // A handler is put back only where this dispatcher's own is still in place; one that was
    // assigned later by someone else is not overwritten.
    if (events.OnCreate == TNotifyEvent(this, &TJxModuleEventDispatcher::ModuleCreate))
        events.OnCreate = FOrigOnCreate;
    if (events.OnDestroy == TNotifyEvent(this, &TJxModuleEventDispatcher::ModuleDestroy))
        events.OnDestroy = FOrigOnDestroy;
    if (FFormEvents) {
        if (events.OnShow == TNotifyEvent(this, &TJxModuleEventDispatcher::FormShow))
            events.OnShow = FOrigOnShow;
        if (events.OnCloseQuery == TCloseQueryEvent(this, &TJxModuleEventDispatcher::FormCloseQuery))
            events.OnCloseQuery = FOrigOnCloseQuery;
        if (events.OnClose == TCloseEvent(this, &TJxModuleEventDispatcher::FormClose))
            events.OnClose = FOrigOnClose;
    }
}

// Finds the module's dispatcher among its components, so all clients of a module share one and its
// events are hooked once. With ACreate false, a missing dispatcher gives null.
TJxModuleEventDispatcher *TJxModuleEventDispatcher::Of(QObject *AModule, bool ACreate)
{
    if (!AModule)
        return nullptr;
    // The name is checked as well as the class, because a dispatcher that has lost its last client
    // clears its name while it waits for deletion and must not be handed out again.
    for (QObject *c : JxComponents(AModule))
        if (auto *dispatcher = qobject_cast<TJxModuleEventDispatcher *>(c); dispatcher && c->objectName() == DispatcherName)
            return dispatcher;
    return ACreate ? new TJxModuleEventDispatcher(AModule) : nullptr;
}

// Objects that do not implement the subscriber interface are ignored, and so is a second
// registration; otherwise a client would get each event twice.
void TJxModuleEventDispatcher::RegisterClient(QObject *AClient)
{
    if (!AClient || !dynamic_cast<IJxModuleEventSubscriber *>(AClient))
        return;
    for (const QPointer<QObject> &c : FClients)
        if (c == AClient)
            return;
    FClients.emplace_back(AClient);
    // A client destroyed without unregistering is removed through this signal.
    connect(AClient, &QObject::destroyed, this, [this](QObject *AObject) { UnRegisterClient(AObject); });
}

// Removes the client and retires the dispatcher once none are left: it unhooks, gives up its name
// and is deleted later.
void TJxModuleEventDispatcher::UnRegisterClient(QObject *AClient)
{
    for (auto it = FClients.begin(); it != FClients.end();) {
        // When destroyed is emitted, the QPointer to the client already reads null and no longer
        // equals the pointer passed in, so null entries are removed too.
        if (*it == AClient || it->isNull())
            it = FClients.erase(it);
        else
            ++it;
    }
    if (AClient)
        disconnect(AClient, &QObject::destroyed, this, nullptr);
    // An empty name marks a dispatcher that has already been retired, so this part runs only once.
    if (!FClients.empty() || objectName().isEmpty())
        return;
    Unhook();
    setObjectName(QString());
    // Deletion is postponed because this can be reached from a client's event handler while
    // ForEachClient is still running. When the module is being destroyed, it takes the dispatcher
    // along as its child.
    if (!FModule || !JxIsDestroying(FModule))
        deleteLater();
}

void TJxModuleEventDispatcher::GetClientList(std::vector<QObject *> &AList) const
{
    AList.clear();
    for (const QPointer<QObject> &c : FClients)
        if (c)
            AList.push_back(c.data());
}

template <class F>
void TJxModuleEventDispatcher::ForEachClient(F AProc)
{
    // The list is read again after each call: a client may come or go.
    for (size_t i = 0; i < FClients.size(); ++i) {
        // The QPointer reads null for a client that has been destroyed but not yet removed; it is
        // passed over.
        QObject *client = FClients[i].data();
        if (auto *subscriber = client ? dynamic_cast<IJxModuleEventSubscriber *>(client) : nullptr)
            AProc(subscriber);
    }
}

// The module's own handler runs first, so the clients restore on top of what it has set up.
void TJxModuleEventDispatcher::ModuleCreate(QObject *Sender)
{
    if (FOrigOnCreate)
        FOrigOnCreate(Sender);
    ForEachClient([Sender](IJxModuleEventSubscriber *s) { s->ModuleCreate(Sender); });
}

// Clients come before the module's own handler, which thus sees the restored state. It runs even
// when a client raises, and the exception is then passed on.
void TJxModuleEventDispatcher::FormShow(QObject *Sender)
{
    // Copied because the clients run first and one of them may unregister meanwhile.
    const TNotifyEvent own = FOrigOnShow;
    try {
        ForEachClient([Sender](IJxModuleEventSubscriber *s) { s->FormShow(Sender); });
    } catch (...) {
        if (own)
            own(Sender);
        throw;
    }
    if (own)
        own(Sender);
}

// The module's own handler decides first, so the clients see its verdict in CanClose;
// TJxModuleState does not save when closing has been refused.
void TJxModuleEventDispatcher::FormCloseQuery(QObject *Sender, bool &CanClose)
{
    if (FOrigOnCloseQuery)
        FOrigOnCloseQuery(Sender, CanClose);
    ForEachClient([Sender, &CanClose](IJxModuleEventSubscriber *s) { s->FormCloseQuery(Sender, CanClose); });
}

void TJxModuleEventDispatcher::FormClose(QObject *Sender, TCloseAction &Action)
{
    if (FOrigOnClose)
        FOrigOnClose(Sender, Action);
    ForEachClient([Sender, &Action](IJxModuleEventSubscriber *s) { s->FormClose(Sender, Action); });
}

// The reverse of ModuleCreate: clients come first, so they can save before the module's own
// handler starts to clean up. As in FormShow, that handler runs even if a client raises.
void TJxModuleEventDispatcher::ModuleDestroy(QObject *Sender)
{
    const TNotifyEvent own = FOrigOnDestroy;
    try {
        ForEachClient([Sender](IJxModuleEventSubscriber *s) { s->ModuleDestroy(Sender); });
    } catch (...) {
        if (own)
            own(Sender);
        throw;
    }
    if (own)
        own(Sender);
}

// ---------------------------------------------------------------------------
// TJxModuleState

TJxModuleState::TJxModuleState(QObject *AOwner)
    : TJxCustomState(AOwner), FChildStates(new TJxModuleChildStates(this))
{
    FChildStates->setObjectName(QStringLiteral("ChildStates"));
}

TJxModuleState::~TJxModuleState()
{
    UnRegister();
}

// Creates the dispatcher on first use. Without a module Of returns null and nothing is registered.
void TJxModuleState::Register()
{
    if (TJxModuleEventDispatcher *dispatcher = TJxModuleEventDispatcher::Of(FModule, true))
        dispatcher->RegisterClient(this);
}

// Does not create a dispatcher merely to unregister from it.
void TJxModuleState::UnRegister()
{
    if (TJxModuleEventDispatcher *dispatcher = TJxModuleEventDispatcher::Of(FModule, false))
        dispatcher->UnRegisterClient(this);
}

void TJxModuleState::SetModule(QObject *Value)
{
    if (Value == FModule)
        return;
    // Has to come before the new module is stored, since UnRegister finds the dispatcher through
    // FModule.
    UnRegister();
    FModule = Value;
    // GetSection uses this copy instead of asking the module for its class each time.
    FModuleClassName = JxClassName(Value);
    Register();
}

// Attaches to the module that owns this state or, if there is none, to the owning frame. If
// neither is found, the state is detached and gets no events.
void TJxModuleState::Loaded()
{
    QObject *module = GetOwnerModule(this);
    if (!module)
        module = GetOwnerFrame(this);
    SetModule(module);
}

// Takes the explicit section first, then the class name of the module, then that of the owner. The
// child states build their own sections on this result.
QString TJxModuleState::GetSection() const
{
    if (!FSection.isEmpty())
        return FSection;
    if (FModule)
        return FModuleClassName;
    if (QObject *owner = JxGetOwner(this))
        return JxClassName(owner);
    return QString();
}

// Keeps every storage involved open for the whole operation, before and after events included. The
// children's WithStorage then finds it active and leaves it so, instead of opening and closing it
// for each child.
template <class F>
void TJxModuleState::WithStorages(F AWork)
{
    struct TRecorded {
        // The work may destroy a storage; the QPointer then reads null and restore passes over the
        // interface pointer next to it.
        QPointer<QObject> Object;
        IjxCfgStorage *Storage;
        bool WasActive;
    };
    std::vector<TRecorded> recorded;
    auto take = [&recorded](QObject *AStorage) {
        IjxCfgStorage *storage = StorageIntf(AStorage);
        if (!storage)
            return;
        // Each storage is recorded once. A second record would note it as active, since the first
        // has just activated it, and restoring that would leave it open.
        for (const TRecorded &r : recorded)
            if (r.Object == AStorage)
                return;
        recorded.push_back({AStorage, storage, storage->GetActive()});
        storage->SetActive(true);
    };
    auto restore = [&recorded] {
        for (const TRecorded &r : recorded)
            if (r.Object)
                r.Storage->SetActive(r.WasActive);
        recorded.clear();
    };
    take(GetStorage());
    for (TJxCustomChildState *child : FChildStates->Children())
        if (child->Active())
            take(child->GetStorage());
    try {
        AWork();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// FStateRestored is set only after all active children have succeeded. If one raises, it is not
// set, and the event handlers do not save a half-restored module over the stored state.
void TJxModuleState::DoRestoreState()
{
    WithStorages([this] {
        if (BeforeRestore)
            BeforeRestore(this);
        for (TJxCustomChildState *child : FChildStates->Children())
            if (child->Active())
                child->RestoreState();
        FStateRestored = true;
        if (AfterRestore)
            AfterRestore(this);
    });
}

// Inactive children need no test here, because their SaveState does nothing. FStateSaved is set
// only when all of them have finished without an exception.
void TJxModuleState::DoSaveState()
{
    WithStorages([this] {
        if (BeforeSave)
            BeforeSave(this);
        for (TJxCustomChildState *child : FChildStates->Children())
            child->SaveState();
        FStateSaved = true;
        if (AfterSave)
            AfterSave(this);
    });
}

void TJxModuleState::ModuleCreate(QObject *)
{
    if (!Active() || !(FHookedEvents & jxheOnCreate))
        return;
    try {
        RestoreState();
    } catch (...) {
        // After a failed restore the state is switched off, so later events neither try again nor
        // overwrite what is stored.
        SetActive(false);
        throw;
    }
}

// A form can be shown many times; once the state has been restored, here or on creation, further
// shows leave the form alone.
void TJxModuleState::FormShow(QObject *)
{
    if (Active() && (FHookedEvents & jxheOnShow) && !FStateRestored)
        RestoreState();
}

// Saves only when no earlier handler has refused to close and the state was restored before;
// otherwise the stored values would be replaced by ones that never came from them. FStateSaved is
// not tested, so each accepted query saves again.
void TJxModuleState::FormCloseQuery(QObject *, bool &CanClose)
{
    if (!CanClose || !Active() || !(FHookedEvents & jxheOnCloseQuery) || !FStateRestored)
        return;
    try {
        SaveState();
    } catch (...) {
        // Switching the state off means that the next attempt to close is not stopped by the same
        // error.
        SetActive(false);
        throw;
    }
}

// Nothing is left to do here: saving takes place on the close query or on destruction.
void TJxModuleState::FormClose(QObject *, TCloseAction &) {}

// Last chance to save, for modules without a close query or with that event not selected; a state
// already saved is not written again.
void TJxModuleState::ModuleDestroy(QObject *)
{
    if (Active() && (FHookedEvents & jxheOnDestroy) && !FStateSaved && FStateRestored)
        SaveState();
}
