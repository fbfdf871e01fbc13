// Loading the settings file at construction, the check-box write and the
// column settings saved at exit.
#include "app/brRigWatch.h"

#include "app/Globals.h"
#include "app/SettingsDocument.h"
#include "app/SettingsValues.h"
#include "common/TextConversions.h"
#include "ui_brRigWatch.h"
#include "views/BrAbstractTableView.h"
#include "views/ContentSelectorDlg.h"
#include "views/HardwareModel.h"
#include "views/HeaderColumn.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMutexLocker>

void brRigWatch::loadSettings() {
    // An empty document unless the file loads, so that everything built on it
    // below works the same either way.
    m_settings = newSettingsDocument();
    m_settingsLoaded = readSettingsFile();
    if (m_settingsLoaded) {
        const char16_t* seconds = settings::text(*m_settings, u"refreshseg");
        if (seconds && *seconds) {
            m_refreshSeconds = m_configSeconds = settings::refreshSeconds(seconds);
        }
    }
    setupServiceClients();
    if (m_settingsLoaded) {
        pruneReportDetail();
    }
    applyCheckBoxSettings();
    setupHardwareTable();
}

bool brRigWatch::readSettingsFile() {
    const QString configDir = applicationDir() + QStringLiteral("/config");
    if (!QFileInfo(configDir).isDir()) {
        liblog::WriteLog(g_logger, liblog::Warning, L"failed to locate to config directory.");
        return false;
    }
    m_iniPath = QStringLiteral("%1/%2").arg(configDir, QStringLiteral("rigwatch.ini"));
    m_reportPath = configDir.toStdString() + "/reportdetail.ini";
    {
        QMutexLocker lock(&m_reportMutex);
        loadReportDetail(m_reportPath, m_reportDetail);
    }
    switch (loadSettingsDocument(*m_settings, m_iniPath)) {
        case SettingsLoad::Loaded:
            break;
        case SettingsLoad::Missing:
            return false;
        case SettingsLoad::Unreadable:
            liblog::WriteLog(g_logger, liblog::Error, L"load config file error.");
            return false;
    }
    return true;
}

void brRigWatch::setupServiceClients() {
    // The file's "ip" may name another service: a save of the login can fail.
    const std::uint32_t address = qstringToIp(m_serviceAddress);
    g_agentService = std::make_shared<NServiceInterface>(address, AGENT_SERVICE_PORT);
    g_machineService = std::make_unique<NServiceInterface>(address, BASEINFO_SERVICE_PORT);
}

void brRigWatch::pruneReportDetail() {
    // A machine the service still lists, in a group or in its machine list
    // alone, keeps its entry. Only whole lists decide: after a failure the map
    // stays as loaded.
    GroupedClientNameSet grouped;
    if (!g_agentService->ReadGroupedClientNames(grouped)) {
        return;
    }
    MachineSet machines;
    if (!readMachines(machines)) {
        return;
    }
    // Compared as the map holds its keys.
    GroupedClientNameSet keys;
    for (const std::string& name : grouped) {
        keys.insert(reportDetailField(name));
    }
    for (const std::wstring& name : machines) {
        keys.insert(reportDetailField(wideToAnsi(name)));
    }
    QMutexLocker lock(&m_reportMutex);
    for (auto it = m_reportDetail.begin(); it != m_reportDetail.end();) {
        it = keys.count(it->first) ? std::next(it) : m_reportDetail.erase(it);
    }
}

void brRigWatch::applyCheckBoxSettings() {
    const CSimpleIniW& document = *m_settings;
    m_ui->check_autostart->setChecked(settings::boolean(document, u"autostart", false));
    m_ui->check_change->setChecked(settings::boolean(document, u"onlychange", false));
    const bool popover = settings::boolean(document, u"popover", false);
    m_bForceShow = settings::boolean(document, u"forceshow", true);
    m_ui->check_popover->setChecked(popover);
    m_bPopover = popover;
}

void brRigWatch::setupHardwareTable() {
    BrAbstractTableView* view = m_ui->ContentView;
    m_hardwareModel = new HardwareModel();
    view->setTableModel(m_hardwareModel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setDefaultRowHeight(30);

    for (const auto& [column, header] : g_hardwareHeaderMap) {
        const int width = settings::integer(*m_settings, settings::columnWidthKey(column).c_str(),
                                            headerWidth(header));
        view->setColumnWidth(column, width);
    }

    QItemSelectionModel* selection = view->selectionModel();
    connect(selection, &QItemSelectionModel::selectionChanged, this,
            &brRigWatch::onHardwareSelectChanged);
    connect(view->horizontalHeader(), &QHeaderView::sortIndicatorChanged, m_hardwareModel,
            &HardwareModel::sort);
    connect(selection, &QItemSelectionModel::currentChanged, this,
            &brRigWatch::onHardwareCurrentChanged);
    connect(view, &QAbstractItemView::doubleClicked, this, &brRigWatch::onHardwareDoubleClicked);
    connect(view, &QWidget::customContextMenuRequested, this, &brRigWatch::onMenuRequested);
}

void brRigWatch::writeCheckBoxSetting(const char16_t* key, bool on) {
    const char16_t* value = settings::booleanText(on);
    std::unique_ptr<CSimpleIniW> document = newSettingsDocument();
    SettingsLoad load = loadSettingsDocument(*document, m_iniPath);
    // Only a missing file is made anew: one that does not load stays as it is.
    if (load == SettingsLoad::Missing && !m_iniPath.isEmpty() &&
        saveSettingsDocument(*document, m_iniPath)) {
        load = loadSettingsDocument(*document, m_iniPath);
    }
    if (load != SettingsLoad::Loaded) {
        liblog::WriteLog(g_logger, liblog::Error, L"Load config file error.");
        return;
    }
    document->SetMultiKey(false);
    document->SetValue(settings::kSection, key, value);
    saveSettingsDocument(*document, m_iniPath);

    m_settings->SetValue(settings::kSection, key, value, nullptr, true);
}

void brRigWatch::saveColumnSettings() {
    if (!m_settingsLoaded) {
        return;  // never replace a file that did not load
    }
    const BrAbstractTableView* view = m_ui->ContentView;
    for (const auto& entry : g_hardwareHeaderMap) {
        const int column = entry.first;
        const int width = view->columnWidth(column);
        if (width == 0) {
            continue;  // hidden: the file keeps the width it had
        }
        const std::u16string key = settings::columnWidthKey(column);
        m_settings->Delete(settings::kSection, key.c_str(), true);
        m_settings->SetLongValue(settings::kSection, key.c_str(), width);
    }
    // The chooser's save writes its choices and the whole document, widths
    // included, in the one logged save.
    m_columnSelector->saveColumnVisibility(saveSettingsDocument);
}
