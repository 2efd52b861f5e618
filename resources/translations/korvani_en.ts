<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>KVMessageBox</name>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
</context>
<context>
    <name>KVSystemTray</name>
    <message>
        <source>开始会议</source>
        <translation>Start Meeting</translation>
    </message>
    <message>
        <source>预约会议</source>
        <translation>Schedule Meeting</translation>
    </message>
    <message>
        <source>加入会议</source>
        <translation>Join Meeting</translation>
    </message>
    <message>
        <source>我的设备</source>
        <translation>My Devices</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Sign In</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>问题反馈</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>关于Korvani</source>
        <translation>About Korvani</translation>
    </message>
    <message>
        <source>注销</source>
        <translation>Sign Out</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
</context>
<context>
    <name>KorvaniApp</name>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>星期一</source>
        <translation>Monday</translation>
    </message>
    <message>
        <source>星期二</source>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>星期三</source>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>星期四</source>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>星期五</source>
        <translation>Friday</translation>
    </message>
    <message>
        <source>星期六</source>
        <translation>Saturday</translation>
    </message>
    <message>
        <source>星期日</source>
        <translation>Sunday</translation>
    </message>
    <message>
        <source>Mon.</source>
        <translation>Mon.</translation>
    </message>
    <message>
        <source>Tues.</source>
        <translation>Tues.</translation>
    </message>
    <message>
        <source>Wed.</source>
        <translation>Wed.</translation>
    </message>
    <message>
        <source>Thur.</source>
        <translation>Thur.</translation>
    </message>
    <message>
        <source>Fri.</source>
        <translation>Fri.</translation>
    </message>
    <message>
        <source>Sat.</source>
        <translation>Sat.</translation>
    </message>
    <message>
        <source>Sun.</source>
        <translation>Sun.</translation>
    </message>
    <message>
        <source> GB</source>
        <translation> GB</translation>
    </message>
    <message>
        <source> MB</source>
        <translation> MB</translation>
    </message>
    <message>
        <source> KB</source>
        <translation> KB</translation>
    </message>
    <message>
        <source> BYTES</source>
        <translation> BYTES</translation>
    </message>
    <message>
        <source>https://%1/about/feedback.html</source>
        <translation>https://%1/about/feedback.html</translation>
    </message>
    <message>
        <source>https://%1/support/index.html</source>
        <translation>https://%1/support/index.html</translation>
    </message>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>第三方登录失败</source>
        <translation>Signing in with the other account failed</translation>
    </message>
    <message>
        <source>网络异常</source>
        <translation>The network is not available</translation>
    </message>
    <message>
        <source>网络连接已恢复！</source>
        <translation>The network connection is back!</translation>
    </message>
    <message>
        <source>网络连接似乎已断开</source>
        <translation>The network connection seems to be lost</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>会议正在进行中,暂不能升级</source>
        <translation>A meeting is in progress: the client cannot be upgraded now</translation>
    </message>
    <message>
        <source>无法下载升级包</source>
        <translation>The upgrade package cannot be downloaded</translation>
    </message>
    <message>
        <source>升级包无法校验，未安装</source>
        <translation>The upgrade package could not be verified and was not installed</translation>
    </message>
    <message>
        <source>无法打开升级包：%1</source>
        <translation>The upgrade package cannot be opened: %1</translation>
    </message>
    <message>
        <source>当前已是最新版本！</source>
        <translation>This is the latest version!</translation>
    </message>
</context>
<context>
    <name>UpgradeImpl</name>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>更新下载完成,是否退出会议安装?</source>
        <translation>The update has been downloaded. Leave the meeting and install it?</translation>
    </message>
</context>
<context>
    <name>downloadProgressWdt</name>
    <message>
        <source>Korvani 升级</source>
        <translation>Korvani Upgrade</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>updateWdt</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>升级</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>当前版本:</source>
        <translation>Current version: </translation>
    </message>
    <message>
        <source>Korvani 升级</source>
        <translation>Korvani Upgrade</translation>
    </message>
</context>
<context>
    <name>upgradePromptWdt</name>
    <message>
        <source>检测到新版本：</source>
        <translation>New version found: </translation>
    </message>
    <message>
        <source>Korvani 升级</source>
        <translation>Korvani Upgrade</translation>
    </message>
    <message>
        <source>不再提示升级到此版本</source>
        <translation>Do not remind me of this version again</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>升级</source>
        <translation>Upgrade</translation>
    </message>
</context>
</TS>
