<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ContentSelectorDlg</name>
    <message>
        <source>CPU</source>
        <translation>CPU型号</translation>
    </message>
    <message>
        <source>CPU Temperature</source>
        <translation>CPU温度</translation>
    </message>
    <message>
        <source>Change Time</source>
        <translation>变更时间</translation>
    </message>
    <message>
        <source>DPI</source>
        <translation>最后分辨率</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>GPU</source>
        <translation>显卡型号</translation>
    </message>
    <message>
        <source>GPU Temperature</source>
        <translation>显卡温度</translation>
    </message>
    <message>
        <source>Net Adaptor Speed</source>
        <translation>网卡速率</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Refresh Rate</source>
        <translation>最后刷新率</translation>
    </message>
    <message>
        <source>all</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>group</source>
        <translation>分组</translation>
    </message>
    <message>
        <source>mainboard</source>
        <translation>主板型号</translation>
    </message>
    <message>
        <source>memory</source>
        <translation>内存</translation>
    </message>
    <message>
        <source>name</source>
        <translation>机器名</translation>
    </message>
    <message>
        <source>set columns visible</source>
        <translation>设置显示列</translation>
    </message>
</context>
<context>
    <name>HardwareInfoDlg</name>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Confirm change</source>
        <translation>确认变更</translation>
    </message>
    <message>
        <source>Display Card</source>
        <translation>显卡</translation>
    </message>
    <message>
        <source>Hardware details</source>
        <translation>硬件详情</translation>
    </message>
    <message>
        <source>Mainboard</source>
        <translation>主板</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>内存</translation>
    </message>
</context>
<context>
    <name>RigLoginPage</name>
    <message>
        <source>Auto Save</source>
        <translation>自动登录</translation>
    </message>
    <message>
        <source>Failed to connect agent server.</source>
        <translation>连接服务器失败.</translation>
    </message>
    <message>
        <source>Load config file error.</source>
        <translation>加载配置文件错误。</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Login failed.</source>
        <translation>登录失败.</translation>
    </message>
    <message>
        <source>Login succeed.</source>
        <translation>登录成功.</translation>
    </message>
    <message>
        <source>Please input account password.</source>
        <translation>请输入访问密码.</translation>
    </message>
    <message>
        <source>Please input agent server address</source>
        <translation>请输入服务器IP地址</translation>
    </message>
    <message>
        <source>Please input correct server address.</source>
        <translation>请输入正确的IP地址.</translation>
    </message>
    <message>
        <source>Please input server address.</source>
        <translation>请输入服务器IP地址.</translation>
    </message>
    <message>
        <source>Please input user password</source>
        <translation>请输入访问密码</translation>
    </message>
</context>
<context>
    <name>BrMessageBox</name>
    <message>
        <source> clinets </source>
        <translation>台</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>Hello</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>We found hardware information of </source>
        <translation>发现</translation>
    </message>
    <message>
        <source>had changed, please check in time.</source>
        <translation>客户机硬件发生改变,请及时核实原因.</translation>
    </message>
</context>
<context>
    <name>BrTableDelegate</name>
    <message>
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
</context>
<context>
    <name>_t_HardwareHeaderMap</name>
    <message>
        <source>Name</source>
        <translation>机器名</translation>
    </message>
    <message>
        <source>Name_60</source>
        <translation>60</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>分组</translation>
    </message>
    <message>
        <source>Group_80</source>
        <translation>80</translation>
    </message>
    <message>
        <source>Mainboard</source>
        <translation>主板型号</translation>
    </message>
    <message>
        <source>Mainboard_150</source>
        <translation>150</translation>
    </message>
    <message>
        <source>CPU</source>
        <translation>CPU型号</translation>
    </message>
    <message>
        <source>CPU_150</source>
        <translation>150</translation>
    </message>
    <message>
        <source>Display Card</source>
        <translation>显卡型号</translation>
    </message>
    <message>
        <source>Display Card_150</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>内存</translation>
    </message>
    <message>
        <source>Memory_80</source>
        <translation>80</translation>
    </message>
    <message>
        <source>DPI</source>
        <translation>最后分辨率</translation>
    </message>
    <message>
        <source>DPI_80</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh Rate</source>
        <translation>最后刷新率</translation>
    </message>
    <message>
        <source>Refresh Rate_80</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Net Adaptor</source>
        <translation>网卡速率</translation>
    </message>
    <message>
        <source>Net Adaptor_80</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CPU Temperature</source>
        <translation>CPU温度(℃)</translation>
    </message>
    <message>
        <source>CPU Temperature_80</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GPU Temperature</source>
        <translation>显卡温度(℃)</translation>
    </message>
    <message>
        <source>GPU Temperature_80</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time Changed</source>
        <translation>变更时间</translation>
    </message>
    <message>
        <source>Time Changed_140</source>
        <translation>140</translation>
    </message>
</context>
<context>
    <name>_t_hardwareHeader</name>
    <message>
        <source>Hardware Type</source>
        <translation>硬件类型</translation>
    </message>
    <message>
        <source>Hardware Type_70</source>
        <translation>70</translation>
    </message>
    <message>
        <source>Previous Hardware</source>
        <translation>原硬件</translation>
    </message>
    <message>
        <source>Previous Hardware_194</source>
        <translation>194</translation>
    </message>
    <message>
        <source>Current Hardware</source>
        <translation>新硬件</translation>
    </message>
    <message>
        <source>Current Hardware_194</source>
        <translation>194</translation>
    </message>
</context>
<context>
    <name>brRigWatch</name>
    <message>
        <source>%1[%2/%3]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Workstations</source>
        <translation>所有客户机</translation>
    </message>
    <message>
        <source>Confirm hardware change</source>
        <translation>确认硬件变更</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Hardware Detail</source>
        <translation>硬件详情</translation>
    </message>
    <message>
        <source>Hardware Monitoring TOOL of vzq</source>
        <translation>天锻硬件变更监控工具</translation>
    </message>
    <message>
        <source>No answer from the service since %1. The table shows its last answer.</source>
        <translation>自 %1 起服务无应答，表格显示的是最后一次应答。</translation>
    </message>
    <message>
        <source>No usable answer from the service since %1. The table shows its last answer.</source>
        <translation>自 %1 起服务的应答无法使用，表格显示的是最后一次应答。</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>显示</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
</context>
<context>
    <name>brRigWatchClass</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Skyforge Hardware Monitoring Tool&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;天锻硬件变更监控工具&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Automatic startup</source>
        <translation>开机自启动</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Confrim Change</source>
        <translation>确认变更</translation>
    </message>
    <message>
        <source>Enable popover</source>
        <translation>启用弹窗警告</translation>
    </message>
    <message>
        <source>Hardware Details</source>
        <translation>硬件详情</translation>
    </message>
    <message>
        <source>Show Change Only</source>
        <translation>仅显示变动</translation>
    </message>
    <message>
        <source>brRigWatch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>set visible columns</source>
        <translation>设置显示列</translation>
    </message>
</context>
</TS>
