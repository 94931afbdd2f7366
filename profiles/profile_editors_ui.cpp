/*
 * Connects profiles to the Qt widgets. A profile combo box shows the catalogue's names and keeps
 * each path as item data. The three value list editors are rebuilt from a profile's parameters and
 * read back through lookup closures by group and row name. The editors' full contents can be
 * copied and later put back.
 */
#include <QComboBox>
#include <algorithm>

#include "profiles/profile_editors.h"
#include "widgets/value_list_editor.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The group's value minus one indexes the array, so ParamGroup::None gives no editor and callers
// skip it.
TValueListEditor* EditorOf(const ParameterEditors& editors, ParamGroup group) {
    return group == ParamGroup::None ? nullptr : editors[static_cast<size_t>(group) - 1];
}

}  // namespace

void FillProfileList(QComboBox* list, const std::vector<ProfileEntry>& catalogue) {
    list->clear();
    for (const ProfileEntry& e : catalogue)
        list->addItem(Q(e.name), Q(e.path));
    // No item stays chosen, so ChosenProfilePath returns empty until the user picks one.
    list->setCurrentIndex(-1);
}

std::string ChosenProfilePath(const QComboBox* list) {
    const int index = list->currentIndex();
    if (index < 0)
        return {};
    // The item data is the path stored by FillProfileList.
    return list->itemData(index).toString().toStdString();
}

void FillParameterEditors(const ParameterEditors& editors,
                          const std::vector<ProfileParameter>& params) {
    // Each editor's current row stays at its position: the row that comes to
    // stand there is current while its value is set.
    std::array<int, 3> keptRow{};
    for (size_t e = 0; e < editors.size(); ++e) {
        keptRow[e] = editors[e]->CurrentRow();
        // Rows are deleted from the last down so that the remaining rows' indices do not shift
        // during deletion.
        for (int row = editors[e]->RowCount() - 1; row >= 0; --row)
            editors[e]->DeleteRow(row);
    }
    for (const ProfileParameter& p : params) {
        TValueListEditor* vle = EditorOf(editors, p.group);
        if (!vle)
            continue;  // no group yet: the parameter has no editor
        const QString name = Q(p.name);
        const int row = vle->InsertRow(name, QString(), true);
        TItemProp* props = vle->ItemProps(row);
        props->ReadOnly = p.readOnly;
        if (p.isList) {
            props->EditStyle = TEditStyle::esPickList;
            for (const std::string& caption : SplitCommaList(p.caption))
                props->PickList.push_back(Q(caption));
            props->ReadOnly = true;  // a pick list is chosen from, never typed
        }
        // If row 2 was current before the refill, the third parameter inserted into that editor
        // becomes current, before its value is set below.
        if (row == keptRow[static_cast<size_t>(p.group) - 1])
            vle->SetCurrentRow(row);
        vle->SetValues(name, Q(InitialShownValue(p)));
    }
    for (TValueListEditor* vle : editors)
        vle->setFixedHeight(std::max(1, vle->RowCount()) * TValueListEditor::kRowPitch);
}

ShownValueLookup ShownValues(const ParameterEditors& editors) {
    // The closure holds a copy of the three editor pointers, so the editors must outlive it. A
    // None group or an unknown row name gives nothing.
    return [editors](ParamGroup group, const std::string& name) -> std::optional<std::string> {
        const TValueListEditor* vle = EditorOf(editors, group);
        const int row = vle ? vle->FindRow(Q(name)) : -1;
        if (row < 0)
            return std::nullopt;
        return vle->Value(row).toStdString();
    };
}

EditorRowLookup EditorRows(const ParameterEditors& editors) {
    // Same lookup as ShownValues, adding the row's pick-list captions when it has properties.
    return [editors](ParamGroup group, const std::string& name) -> std::optional<EditorRow> {
        TValueListEditor* vle = EditorOf(editors, group);
        const int row = vle ? vle->FindRow(Q(name)) : -1;
        if (row < 0)
            return std::nullopt;
        EditorRow r;
        r.shown = vle->Value(row).toStdString();
        if (const TItemProp* props = vle->ItemProps(row))
            for (const QString& c : props->PickList)
                r.pickList.push_back(c.toStdString());
        return r;
    };
}

EditorsContent CopyEditors(const ParameterEditors& editors) {
    EditorsContent content;
    for (size_t e = 0; e < editors.size(); ++e) {
        const TValueListEditor* vle = editors[e];
        EditorContent& c = content[e];
        for (int row = 0; row < vle->RowCount(); ++row) {
            EditorRowCopy r;
            r.key = vle->Key(row).toStdString();
            r.value = vle->Value(row).toStdString();
            if (const TItemProp* props = vle->ItemProps(row)) {
                r.readOnly = props->ReadOnly;
                r.pickList = props->EditStyle == TEditStyle::esPickList;
                for (const QString& caption : props->PickList)
                    r.captions.push_back(caption.toStdString());
            }
            c.rows.push_back(std::move(r));
        }
        c.currentRow = vle->CurrentRow();
    }
    return content;
}

void RestoreEditors(const ParameterEditors& editors, const EditorsContent& content) {
    for (size_t e = 0; e < editors.size(); ++e) {
        TValueListEditor* vle = editors[e];
        const EditorContent& c = content[e];
        // The in-place editor is closed before its rows are deleted.
        vle->CloseEditor();
        for (int row = vle->RowCount() - 1; row >= 0; --row)
            vle->DeleteRow(row);
        for (const EditorRowCopy& r : c.rows) {
            const int row = vle->InsertRow(Q(r.key), Q(r.value), true);
            TItemProp* props = vle->ItemProps(row);
            props->ReadOnly = r.readOnly;
            // The edit style is set explicitly both ways, so a row that was a pick list before the
            // restore does not stay one.
            props->EditStyle = r.pickList ? TEditStyle::esPickList : TEditStyle::esSimple;
            for (const std::string& caption : r.captions)
                props->PickList.push_back(Q(caption));
        }
        vle->SetCurrentRow(c.currentRow);
        // An editor folded to at most one pixel keeps that height; any other is sized to its rows
        // as FillParameterEditors does.
        if (vle->height() > 1)  // a folded editor stays folded
            vle->setFixedHeight(std::max(1, vle->RowCount()) * TValueListEditor::kRowPitch);
    }
    // The refresh runs once, after all three editors are rebuilt.
    RefreshEditors({editors[0], editors[1], editors[2]});
}

void RefreshEditors(std::initializer_list<TValueListEditor*> editors) {
    for (TValueListEditor* vle : editors)
        vle->Refresh();
}
