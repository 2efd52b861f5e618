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
        <source>只能包含数字</source>
        <translation>Digits only</translation>
    </message>
</context>
<context>
    <name>LoginImpl</name>
    <message>
        <source>请输入正确的邮箱</source>
        <translation>Please enter a valid e-mail address</translation>
    </message>
    <message>
        <source>用户名密码为空</source>
        <translation>User name or password is empty</translation>
    </message>
</context>
<context>
    <name>LoginWidget</name>
    <message>
        <source>登录</source>
        <translation>Sign In</translation>
    </message>
    <message>
        <source>通过Google登录</source>
        <translation>Sign in with Google</translation>
    </message>
    <message>
        <source>或</source>
        <translation>or</translation>
    </message>
    <message>
        <source>通过Facebook登录</source>
        <translation>Sign in with Facebook</translation>
    </message>
    <message>
        <source>请输入你的邮箱</source>
        <translation>Your e-mail</translation>
    </message>
    <message>
        <source>请输入你的密码</source>
        <translation>Your password</translation>
    </message>
    <message>
        <source>记住密码</source>
        <translation>Remember password</translation>
    </message>
    <message>
        <source>忘记密码？</source>
        <translation>Forgot password?</translation>
    </message>
    <message>
        <source>注册</source>
        <translation>Register</translation>
    </message>
</context>
<context>
    <name>JoinMeetingWidget</name>
    <message>
        <source>加入</source>
        <translation>Join</translation>
    </message>
    <message>
        <source>加入会议</source>
        <translation>Join Meeting</translation>
    </message>
    <message>
        <source>请输入会议室号</source>
        <translation>Meeting number</translation>
    </message>
    <message>
        <source>请输入你的名称</source>
        <translation>Your name</translation>
    </message>
    <message>
        <source>只能包含数字、字母、汉字和下划线</source>
        <translation>Only digits, letters, Chinese characters and underscores</translation>
    </message>
</context>
<context>
    <name>WelcomeWidget</name>
    <message>
        <source>登录</source>
        <translation>Sign In</translation>
    </message>
    <message>
        <source>加入会议</source>
        <translation>Join Meeting</translation>
    </message>
    <message>
        <source>注册</source>
        <translation>Register</translation>
    </message>
</context>
<context>
    <name>KVErrorMessage</name>
    <message>
        <source>连接到服务器失败!</source>
        <translation>Could not connect to the server!</translation>
    </message>
    <message>
        <source>你输入的用户不存在</source>
        <translation>No such user</translation>
    </message>
    <message>
        <source>账号或者密码错误</source>
        <translation>Wrong account or password</translation>
    </message>
    <message>
        <source>系统错误</source>
        <translation>System error</translation>
    </message>
    <message>
        <source>网络错误</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>发生未知错误!</source>
        <translation>An unknown error occurred!</translation>
    </message>
</context>
</TS>
