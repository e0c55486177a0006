<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MainWindow</name>
    <message>
        <source>单位：cm</source>
        <translation>Unit:cm</translation>
    </message>
    <message>
        <source>单位：inch</source>
        <translation>Unit:inch</translation>
    </message>
    <message>
        <source>单位：ms</source>
        <translation>Unit:ms</translation>
    </message>
</context>
<context>
    <name>MenuTitle</name>
    <message>
        <source>场景</source>
        <translation>Sce</translation>
    </message>
    <message>
        <source>恢复出厂设置</source>
        <translation>RESET</translation>
    </message>
    <message>
        <source>路由设置</source>
        <translation>Route</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>connect</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>Opt</translation>
    </message>
</context>
<context>
    <name>QLabel</name>
    <message>
        <source>
你确定要退出系统？
</source>
        <translation>
Whether to close this software?
</translation>
    </message>
    <message>
        <source>CH1</source>
        <translation>CH1</translation>
    </message>
    <message>
        <source>CH1,CH2联调：</source>
        <translation>CH1,CH2 Link：</translation>
    </message>
    <message>
        <source>CH2</source>
        <translation>CH2</translation>
    </message>
    <message>
        <source>CH3</source>
        <translation>CH3</translation>
    </message>
    <message>
        <source>CH3,CH4联调：</source>
        <translation>CH3,CH4 Link：</translation>
    </message>
    <message>
        <source>CH4</source>
        <translation>CH4</translation>
    </message>
    <message>
        <source>CH5</source>
        <translation>CH5</translation>
    </message>
    <message>
        <source>CH5,CH6联调：</source>
        <translation>CH5,CH6 Link：</translation>
    </message>
    <message>
        <source>CH6</source>
        <translation>CH6</translation>
    </message>
    <message>
        <source>CH7</source>
        <translation>CH7</translation>
    </message>
    <message>
        <source>CH7,CH8联调：</source>
        <translation>CH7,CH8 Link：</translation>
    </message>
    <message>
        <source>CH8</source>
        <translation>CH8</translation>
    </message>
    <message>
        <source>Q值：</source>
        <translation>Q：</translation>
    </message>
    <message>
        <source>USB接口已断开！</source>
        <translation>The USB interface is disconnected!</translation>
    </message>
    <message>
        <source>网络连接已断开！</source>
        <translation>The network connection was lost!</translation>
    </message>
    <message>
        <source>三分频</source>
        <translation>Crossover</translation>
    </message>
    <message>
        <source>中低音</source>
        <translation>Mid-Bass</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>Chinese</translation>
    </message>
    <message>
        <source>中音</source>
        <translation>Mid-Range</translation>
    </message>
    <message>
        <source>中高音</source>
        <translation>Mid-High</translation>
    </message>
    <message>
        <source>主音量</source>
        <translation>Main</translation>
    </message>
    <message>
        <source>以CH1为基准</source>
        <translation>Base on CH1</translation>
    </message>
    <message>
        <source>以CH2为基准</source>
        <translation>Base on CH2</translation>
    </message>
    <message>
        <source>以CH3为基准</source>
        <translation>Base on CH3</translation>
    </message>
    <message>
        <source>以CH4为基准</source>
        <translation>Base on CH4</translation>
    </message>
    <message>
        <source>以CH5为基准</source>
        <translation>Base on CH5</translation>
    </message>
    <message>
        <source>以CH6为基准</source>
        <translation>Base on CH6</translation>
    </message>
    <message>
        <source>以CH7为基准</source>
        <translation>Base on CH7</translation>
    </message>
    <message>
        <source>以CH8为基准</source>
        <translation>Base on CH8</translation>
    </message>
    <message>
        <source>低通滤波器</source>
        <translation>LPF</translation>
    </message>
    <message>
        <source>低音</source>
        <translation>Bass</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>保存数据</source>
        <translation>Save Data</translation>
    </message>
    <message>
        <source>信息！</source>
        <translation>Message!</translation>
    </message>
    <message>
        <source>全频模式</source>
        <translation>Full Range</translation>
    </message>
    <message>
        <source>关</source>
        <translation>OFF</translation>
    </message>
    <message>
        <source>前右中低频 CH6</source>
        <translation>FR Midbass</translation>
    </message>
    <message>
        <source>前右中频 CH4</source>
        <translation>FR Midrange</translation>
    </message>
    <message>
        <source>前右高频 CH2</source>
        <translation>FR Tweeter</translation>
    </message>
    <message>
        <source>前左中低频 CH5</source>
        <translation>FL  Midbass</translation>
    </message>
    <message>
        <source>前左中频 CH3</source>
        <translation>FL Midrange</translation>
    </message>
    <message>
        <source>前左高频 CH1</source>
        <translation>FL Tweeter</translation>
    </message>
    <message>
        <source>升级成功，请重新启动！</source>
        <translation>The upgrade is successful, please restart!</translation>
    </message>
    <message>
        <source>升级文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>升级进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>单位：cm</source>
        <translation>Unit:cm</translation>
    </message>
    <message>
        <source>单位：inch</source>
        <translation>Unit:inch</translation>
    </message>
    <message>
        <source>单位：ms</source>
        <translation>Unit:ms</translation>
    </message>
    <message>
        <source>参数延时</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>参量EQ</source>
        <translation>PEQ Mode</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>CANCEL</translation>
    </message>
    <message>
        <source>右超低 CH8</source>
        <translation>R Subwoofer</translation>
    </message>
    <message>
        <source>噪声门</source>
        <translation>Gate</translation>
    </message>
    <message>
        <source>噪声门开关：</source>
        <translation>GateSW：</translation>
    </message>
    <message>
        <source>噪声门阀值：</source>
        <translation>GateLevel：</translation>
    </message>
    <message>
        <source>固件升级</source>
        <translation>Firmware Upgrade</translation>
    </message>
    <message>
        <source>图示EQ</source>
        <translation>GEQ Mode</translation>
    </message>
    <message>
        <source>图示延时</source>
        <translation>Graphic</translation>
    </message>
    <message>
        <source>场景</source>
        <translation>Sce</translation>
    </message>
    <message>
        <source>增益(dB)：</source>
        <translation>Gain：</translation>
    </message>
    <message>
        <source>宁克</source>
        <translation>Linkwitz</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>success</translation>
    </message>
    <message>
        <source>完成！</source>
        <translation>Done!</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>左超低 CH7</source>
        <translation>L Subwoofer</translation>
    </message>
    <message>
        <source>巴特沃斯</source>
        <translation>ButterWorth</translation>
    </message>
    <message>
        <source>开始升级</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>恢复出厂设置</source>
        <translation>RESET</translation>
    </message>
    <message>
        <source>恢复出厂设置！</source>
        <translation>reset!</translation>
    </message>
    <message>
        <source>打开数据</source>
        <translation>Open Data</translation>
    </message>
    <message>
        <source>提示！</source>
        <translation>Warning!</translation>
    </message>
    <message>
        <source>数据下载中，请稍等！</source>
        <translation>Please wait while the data is downloaded!</translation>
    </message>
    <message>
        <source>数据校验中，请稍等！</source>
        <translation>Checking the data, please wait!</translation>
    </message>
    <message>
        <source>数据下载完成</source>
        <translation>Data download completed</translation>
    </message>
    <message>
        <source>数据保存完成!</source>
        <translation>The data is saved!</translation>
    </message>
    <message>
        <source>数据出错</source>
        <translation>Data error</translation>
    </message>
    <message>
        <source>数据导出中，请稍等！</source>
        <translation>Data export, please wait...</translation>
    </message>
    <message>
        <source>数据更新中，请不要断开连接！</source>
        <translation>Please do not disconnect during data update!</translation>
    </message>
    <message>
        <source>数据更新完成</source>
        <translation>Updata finish</translation>
    </message>
    <message>
        <source>整机导入</source>
        <translation>Whole machine import</translation>
    </message>
    <message>
        <source>整机导出</source>
        <translation>Export of complete machine</translation>
    </message>
    <message>
        <source>整机模式导入完成</source>
        <translation>Complete machine mode import</translation>
    </message>
    <message>
        <source>整车联调：</source>
        <translation>Front Link:</translation>
    </message>
    <message>
        <source>斜率</source>
        <translation>Slope</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>是否恢复出厂设置？</source>
        <translation>Whether to restore factory settings!</translation>
    </message>
    <message>
        <source>标号：</source>
        <translation>Num：</translation>
    </message>
    <message>
        <source>标题</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>标题！</source>
        <translation>Title!</translation>
    </message>
    <message>
        <source>模式%1</source>
        <translation>Mode%1</translation>
    </message>
    <message>
        <source>模式保存完成！</source>
        <translation>Mode save completed!</translation>
    </message>
    <message>
        <source>模式调用中，请稍等！</source>
        <translation>Please wait while the mode is called!</translation>
    </message>
    <message>
        <source>模式调用完成！</source>
        <translation>The mode call is complete!</translation>
    </message>
    <message>
        <source>正在升级</source>
        <translation>upgrading</translation>
    </message>
    <message>
        <source>正在恢复出厂设置，请稍等！</source>
        <translation>Restoring factory settings, please wait!</translation>
    </message>
    <message>
        <source>正在连接中</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>直通EQ</source>
        <translation>EQ Bypass</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>系统</source>
        <translation>System</translation>
    </message>
    <message>
        <source>网络连接超时，请检查你的网络连接！</source>
        <translation>Network connection timed out, please check your network connection!</translation>
    </message>
    <message>
        <source>英文</source>
        <translation>English</translation>
    </message>
    <message>
        <source>设备未响应，请检查相应的接口！</source>
        <translation>The device does not respond, please check the corresponding interface!</translation>
    </message>
    <message>
        <source>升级未完成，请重新升级！</source>
        <translation>Upgrade not finished, please upgrade again!</translation>
    </message>
    <message>
        <source>导入未完成，请重新导入！</source>
        <translation>Import not finished, please import again!</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>请先断开连接</source>
        <translation>Please Disconnect!</translation>
    </message>
    <message>
        <source>请检查当前设备是否配套！</source>
        <translation>Please check whether the current equipment is matched!</translation>
    </message>
    <message>
        <source>请连接到USB之后重试！</source>
        <translation>Please try again after connecting to USB!</translation>
    </message>
    <message>
        <source>请连接到设备</source>
        <translation>Please connect to the device first</translation>
    </message>
    <message>
        <source>请选择更新文件</source>
        <translation>Please select update file</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>贝塞尔</source>
        <translation>Bessel</translation>
    </message>
    <message>
        <source>超低音</source>
        <translation>Subwoofer</translation>
    </message>
    <message>
        <source>超高音</source>
        <translation>SuTre</translation>
    </message>
    <message>
        <source>路由设置</source>
        <translation>Route</translation>
    </message>
    <message>
        <source>输入</source>
        <translation>InPut</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>OutPut</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>connect</translation>
    </message>
    <message>
        <source>连接断开</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>Opt</translation>
    </message>
    <message>
        <source>重置EQ</source>
        <translation>EQ RESET</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>error</translation>
    </message>
    <message>
        <source>错误文本</source>
        <translation>Error text</translation>
    </message>
    <message>
        <source>错误！</source>
        <translation>Error!</translation>
    </message>
    <message>
        <source>频率</source>
        <translation>Freq</translation>
    </message>
    <message>
        <source>频率(Hz)：</source>
        <translation>Freq：</translation>
    </message>
    <message>
        <source>高通滤波器</source>
        <translation>HPF</translation>
    </message>
    <message>
        <source>高音</source>
        <translation>Treble</translation>
    </message>
</context>
<context>
    <name>RouteSetting</name>
    <message>
        <source>输入</source>
        <translation>InPut</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>OutPut</translation>
    </message>
</context>
<context>
    <name>Upgrade</name>
    <message>
        <source>开始升级</source>
        <translation>Start</translation>
    </message>
</context>
<context>
    <name>View_Channel</name>
    <message>
        <source>主音量</source>
        <translation>Main</translation>
    </message>
    <message>
        <source>以CH1为基准</source>
        <translation>Base on CH1</translation>
    </message>
    <message>
        <source>以CH2为基准</source>
        <translation>Base on CH2</translation>
    </message>
    <message>
        <source>以CH3为基准</source>
        <translation>Base on CH3</translation>
    </message>
    <message>
        <source>以CH4为基准</source>
        <translation>Base on CH4</translation>
    </message>
    <message>
        <source>以CH5为基准</source>
        <translation>Base on CH5</translation>
    </message>
    <message>
        <source>以CH6为基准</source>
        <translation>Base on CH6</translation>
    </message>
    <message>
        <source>以CH7为基准</source>
        <translation>Base on CH7</translation>
    </message>
    <message>
        <source>以CH8为基准</source>
        <translation>Base on CH8</translation>
    </message>
    <message>
        <source>关</source>
        <translation>OFF</translation>
    </message>
    <message>
        <source>前右全频 CH2</source>
        <translation>FR Tweeter</translation>
    </message>
    <message>
        <source>前左全频 CH1</source>
        <translation>FL Tweeter</translation>
    </message>
    <message>
        <source>右低频 CH6</source>
        <translation>FR MidBass</translation>
    </message>
    <message>
        <source>右超低 CH8</source>
        <translation>R SW</translation>
    </message>
    <message>
        <source>后右全频 CH4</source>
        <translation>FR Mid</translation>
    </message>
    <message>
        <source>后左全频 CH3</source>
        <translation>FL Mid</translation>
    </message>
    <message>
        <source>左低频 CH5</source>
        <translation>FL MidBass</translation>
    </message>
    <message>
        <source>左超低 CH7</source>
        <translation>L SW</translation>
    </message>
    <message>
        <source>整车联调：</source>
        <translation>Front Link:</translation>
    </message>
</context>
<context>
    <name>View_EQStaus</name>
    <message>
        <source>全频模式</source>
        <translation>Full Range</translation>
    </message>
    <message>
        <source>参量EQ</source>
        <translation>PEQ Mode</translation>
    </message>
    <message>
        <source>直通EQ</source>
        <translation>EQ Bypass</translation>
    </message>
    <message>
        <source>重置EQ</source>
        <translation>EQ RESET</translation>
    </message>
</context>
<context>
    <name>View_GQF</name>
    <message>
        <source>Q值：</source>
        <translation>Q：</translation>
    </message>
    <message>
        <source>中低音</source>
        <translation>Mid-Bass</translation>
    </message>
    <message>
        <source>中音</source>
        <translation>Mid-Range</translation>
    </message>
    <message>
        <source>中高音</source>
        <translation>Mid-High</translation>
    </message>
    <message>
        <source>低音</source>
        <translation>Bass</translation>
    </message>
    <message>
        <source>增益(dB)：</source>
        <translation>Gain：</translation>
    </message>
    <message>
        <source>标号：</source>
        <translation>Num：</translation>
    </message>
    <message>
        <source>超低音</source>
        <translation>Subwoofer</translation>
    </message>
    <message>
        <source>超高音</source>
        <translation>SuTre</translation>
    </message>
    <message>
        <source>频率(Hz)：</source>
        <translation>Freq：</translation>
    </message>
    <message>
        <source>高音</source>
        <translation>Treble</translation>
    </message>
</context>
<context>
    <name>View_Gate</name>
    <message>
        <source>噪声门开关：</source>
        <translation>GateSW：</translation>
    </message>
    <message>
        <source>噪声门阀值：</source>
        <translation>GateLevel：</translation>
    </message>
</context>
<context>
    <name>View_HCut</name>
    <message>
        <source>低通滤波器</source>
        <translation>LPF</translation>
    </message>
    <message>
        <source>斜率</source>
        <translation>Slope</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>频率</source>
        <translation>Freq</translation>
    </message>
</context>
<context>
    <name>View_LCut</name>
    <message>
        <source>斜率</source>
        <translation>Slope</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>频率</source>
        <translation>Freq</translation>
    </message>
    <message>
        <source>高通滤波器</source>
        <translation>HPF</translation>
    </message>
</context>
</TS>
