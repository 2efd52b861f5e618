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
    <name>MeetingImpl</name>
    <message>
        <source>开始会议失败</source>
        <translation>Failed to start the meeting</translation>
    </message>
    <message>
        <source>会议ID为空或者用户名为空</source>
        <translation>The meeting ID or the user name is empty</translation>
    </message>
    <message>
        <source>预约会议失败</source>
        <translation>Failed to schedule the meeting</translation>
    </message>
    <message>
        <source>删除会议失败</source>
        <translation>Failed to delete the meeting</translation>
    </message>
    <message>
        <source>服务器超时</source>
        <translation>The server timed out</translation>
    </message>
</context>
<context>
    <name>MeetingProcess</name>
    <message>
        <source>网络连接已恢复！</source>
        <translation>The network connection is back!</translation>
    </message>
    <message>
        <source>网络重连失败!</source>
        <translation>Reconnecting to the network failed!</translation>
    </message>
    <message>
        <source>连接异常，请稍后重试</source>
        <translation>Connection error, please try again later</translation>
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
        <source>没有可以打开网页的浏览器。请在浏览器中打开这个地址：
%1</source>
        <translation>No web browser could open the page. Open this address in a browser:
%1</translation>
    </message>
    <message>
        <source>没有设置会议服务：请在 %1 中填写服务器地址。</source>
        <translation>No meeting service is set up: enter its server addresses in %1.</translation>
    </message>
    <message>
        <source>正在查看%1的桌面</source>
        <translation>Viewing %1's desktop</translation>
    </message>
    <message>
        <source>正在加载%1的电子白板</source>
        <translation>Loading %1's whiteboard</translation>
    </message>
    <message>
        <source>你现在可以白板标注了</source>
        <translation>You may now annotate the whiteboard</translation>
    </message>
    <message>
        <source>你的标注权限已被取消!</source>
        <translation>Your annotation right has been withdrawn!</translation>
    </message>
    <message>
        <source>电子白板 new1_</source>
        <translation>Whiteboard new1_</translation>
    </message>
    <message>
        <source>.tiff已保存。打开</source>
        <translation>.tiff saved. Open the </translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>folder</translation>
    </message>
    <message>
        <source>电子白板保存失败</source>
        <translation>The whiteboard could not be saved</translation>
    </message>
    <message>
        <source>你已被%1请出会议室</source>
        <translation>%1 removed you from the meeting</translation>
    </message>
    <message>
        <source>会议已结束!</source>
        <translation>The meeting has ended!</translation>
    </message>
    <message>
        <source>释放控制</source>
        <translation>Release control</translation>
    </message>
    <message>
        <source>请求控制</source>
        <translation>Request control</translation>
    </message>
    <message>
        <source>视频窗体</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>上一个</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一个</source>
        <translation>Next</translation>
    </message>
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
        <translation> bytes</translation>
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
        <source>发生未知错误!</source>
        <translation>An unknown error occurred!</translation>
    </message>
    <message>
        <source>服务器发生异常!</source>
        <translation>The server had an error!</translation>
    </message>
    <message>
        <source>用户不存在!</source>
        <translation>The user does not exist!</translation>
    </message>
    <message>
        <source>访问被拒绝!</source>
        <translation>Access denied!</translation>
    </message>
    <message>
        <source>系统正在维护，暂停服务！</source>
        <translation>The system is under maintenance and the service is paused!</translation>
    </message>
    <message>
        <source>系统访问人数过多，请稍后再登录！</source>
        <translation>Too many users are online, please sign in later!</translation>
    </message>
    <message>
        <source>未找到指定的文件!</source>
        <translation>The file was not found!</translation>
    </message>
    <message>
        <source>文件正在上传中,不允许同时上传同一文件!</source>
        <translation>The file is being uploaded; the same file cannot be uploaded twice at once!</translation>
    </message>
    <message>
        <source>上传的文件超过了允许的大小!</source>
        <translation>The uploaded file is larger than allowed!</translation>
    </message>
    <message>
        <source>用户密码错误!</source>
        <translation>Wrong user password!</translation>
    </message>
    <message>
        <source>无效的会议室号!</source>
        <translation>Invalid meeting room number!</translation>
    </message>
    <message>
        <source>会议室人数已满!</source>
        <translation>The meeting room is full!</translation>
    </message>
    <message>
        <source>应用类型不匹配!</source>
        <translation>The application type does not match!</translation>
    </message>
    <message>
        <source>服务器人数已满!</source>
        <translation>The server is full!</translation>
    </message>
    <message>
        <source>用户重复进入同一个房间</source>
        <translation>The user entered the same room twice</translation>
    </message>
    <message>
        <source>会议室密码错误!</source>
        <translation>Wrong meeting room password!</translation>
    </message>
    <message>
        <source>会议室已锁定!</source>
        <translation>The meeting room is locked!</translation>
    </message>
    <message>
        <source>会议室已过期!</source>
        <translation>The meeting room has expired!</translation>
    </message>
    <message>
        <source>会议室已关闭!</source>
        <translation>The meeting room is closed!</translation>
    </message>
    <message>
        <source>主持人拒绝用户进入锁定房间</source>
        <translation>The host refused entry to the locked room</translation>
    </message>
    <message>
        <source>用户被列入黑名单，禁止进入锁定房间</source>
        <translation>The user is blacklisted and may not enter the locked room</translation>
    </message>
    <message>
        <source>服务器未启动</source>
        <translation>The server is not started</translation>
    </message>
    <message>
        <source>申请主席失败，请确认主席密码是否正确！</source>
        <translation>Requesting the chair failed, please check the chair password!</translation>
    </message>
    <message>
        <source>该会议室号不存在，请重新输入！</source>
        <translation>This meeting room number does not exist, please enter it again!</translation>
    </message>
    <message>
        <source>访问被拒绝，只允许以用户名密码方式登录</source>
        <translation>Access denied: only sign-in with user name and password is allowed</translation>
    </message>
    <message>
        <source>当前会议不允许申请主席！</source>
        <translation>This meeting does not allow requesting the chair!</translation>
    </message>
    <message>
        <source>会议还未开始，请稍候进入</source>
        <translation>The meeting has not started yet, please enter later</translation>
    </message>
    <message>
        <source>启动音频采集设备失败,请检查设备是否工作正常!</source>
        <translation>Failed to start the audio capture device, please check that it works!</translation>
    </message>
    <message>
        <source>启动音频播放设备失败,请检查设备是否工作正常!</source>
        <translation>Failed to start the audio playback device, please check that it works!</translation>
    </message>
    <message>
        <source>启动视频采集设备失败,请检查设备是否工作正常!</source>
        <translation>Failed to start the video capture device, please check that it works!</translation>
    </message>
    <message>
        <source>连接到服务器失败!</source>
        <translation>Could not connect to the server.</translation>
    </message>
    <message>
        <source>网络连接被异常关闭!</source>
        <translation>The network connection was closed unexpectedly!</translation>
    </message>
    <message>
        <source>无法打开指定的文件!</source>
        <translation>Cannot open the file!</translation>
    </message>
    <message>
        <source>读取文件出错!</source>
        <translation>Error reading the file!</translation>
    </message>
    <message>
        <source>写入文件出错!</source>
        <translation>Error writing the file!</translation>
    </message>
    <message>
        <source>管理员ID为空</source>
        <translation>The administrator ID is empty</translation>
    </message>
    <message>
        <source>企业ID为空</source>
        <translation>The company ID is empty</translation>
    </message>
    <message>
        <source>用户名已存在</source>
        <translation>The user name already exists</translation>
    </message>
    <message>
        <source>用户名为空</source>
        <translation>The user name is empty</translation>
    </message>
    <message>
        <source>用户名格式错误</source>
        <translation>The user name is malformed</translation>
    </message>
    <message>
        <source>密码为空</source>
        <translation>The password is empty</translation>
    </message>
    <message>
        <source>密码格式错误</source>
        <translation>The password is malformed</translation>
    </message>
    <message>
        <source>密码不是MD5格式</source>
        <translation>The password is not in MD5 form</translation>
    </message>
    <message>
        <source>昵称为空</source>
        <translation>The nickname is empty</translation>
    </message>
    <message>
        <source>昵称格式错误</source>
        <translation>The nickname is malformed</translation>
    </message>
    <message>
        <source>webservice error97</source>
        <translation>webservice error97</translation>
    </message>
    <message>
        <source>webservice error98</source>
        <translation>webservice error98</translation>
    </message>
    <message>
        <source>webservice error99</source>
        <translation>webservice error99</translation>
    </message>
    <message>
        <source>webservice error100</source>
        <translation>webservice error100</translation>
    </message>
    <message>
        <source>webservice error101</source>
        <translation>webservice error101</translation>
    </message>
    <message>
        <source>webservice error102</source>
        <translation>webservice error102</translation>
    </message>
    <message>
        <source>webservice error198</source>
        <translation>webservice error198</translation>
    </message>
    <message>
        <source>webservice error199</source>
        <translation>webservice error199</translation>
    </message>
    <message>
        <source>webservice error231</source>
        <translation>webservice error231</translation>
    </message>
    <message>
        <source>不存在该数据信息或操作失败</source>
        <translation>The data does not exist or the operation failed</translation>
    </message>
    <message>
        <source>登录超时，请重新登录</source>
        <translation>The sign-in timed out, please sign in again</translation>
    </message>
    <message>
        <source>webservice error268</source>
        <translation>webservice error268</translation>
    </message>
    <message>
        <source>webservice error269</source>
        <translation>webservice error269</translation>
    </message>
    <message>
        <source>webservice error270</source>
        <translation>webservice error270</translation>
    </message>
    <message>
        <source>webservice error271</source>
        <translation>webservice error271</translation>
    </message>
    <message>
        <source>webservice error272</source>
        <translation>webservice error272</translation>
    </message>
    <message>
        <source>webservice error273</source>
        <translation>webservice error273</translation>
    </message>
    <message>
        <source>webservice error274</source>
        <translation>webservice error274</translation>
    </message>
    <message>
        <source>webservice error275</source>
        <translation>webservice error275</translation>
    </message>
    <message>
        <source>webservice error276</source>
        <translation>webservice error276</translation>
    </message>
    <message>
        <source>webservice error277</source>
        <translation>webservice error277</translation>
    </message>
    <message>
        <source>webservice error278</source>
        <translation>webservice error278</translation>
    </message>
    <message>
        <source>webservice error279</source>
        <translation>webservice error279</translation>
    </message>
    <message>
        <source>webservice error280</source>
        <translation>webservice error280</translation>
    </message>
    <message>
        <source>webservice error281</source>
        <translation>webservice error281</translation>
    </message>
    <message>
        <source>webservice error282</source>
        <translation>webservice error282</translation>
    </message>
    <message>
        <source>webservice error283</source>
        <translation>webservice error283</translation>
    </message>
    <message>
        <source>webservice error284</source>
        <translation>webservice error284</translation>
    </message>
    <message>
        <source>webservice error286</source>
        <translation>webservice error286</translation>
    </message>
    <message>
        <source>webservice error287</source>
        <translation>webservice error287</translation>
    </message>
    <message>
        <source>webservice error288</source>
        <translation>webservice error288</translation>
    </message>
    <message>
        <source>webservice error289</source>
        <translation>webservice error289</translation>
    </message>
    <message>
        <source>webservice error290</source>
        <translation>webservice error290</translation>
    </message>
    <message>
        <source>webservice error291</source>
        <translation>webservice error291</translation>
    </message>
    <message>
        <source>webservice error292</source>
        <translation>webservice error292</translation>
    </message>
    <message>
        <source>webservice error293</source>
        <translation>webservice error293</translation>
    </message>
    <message>
        <source>webservice error294</source>
        <translation>webservice error294</translation>
    </message>
    <message>
        <source>webservice error295</source>
        <translation>webservice error295</translation>
    </message>
    <message>
        <source>webservice error296</source>
        <translation>webservice error296</translation>
    </message>
    <message>
        <source>webservice error297</source>
        <translation>webservice error297</translation>
    </message>
    <message>
        <source>webservice error298</source>
        <translation>webservice error298</translation>
    </message>
    <message>
        <source>webservice error299</source>
        <translation>webservice error299</translation>
    </message>
    <message>
        <source>webservice error300</source>
        <translation>webservice error300</translation>
    </message>
    <message>
        <source>webservice error301</source>
        <translation>webservice error301</translation>
    </message>
    <message>
        <source>你最多只能创建100个会议</source>
        <translation>You can create at most 100 meetings</translation>
    </message>
    <message>
        <source>webservice error309</source>
        <translation>webservice error309</translation>
    </message>
    <message>
        <source>你输入的用户不存在</source>
        <translation>The user you entered does not exist</translation>
    </message>
    <message>
        <source>账号或者密码错误</source>
        <translation>Wrong account or password</translation>
    </message>
    <message>
        <source>webservice error303</source>
        <translation>webservice error303</translation>
    </message>
    <message>
        <source>webservice error304</source>
        <translation>webservice error304</translation>
    </message>
    <message>
        <source>系统错误</source>
        <translation>System error</translation>
    </message>
    <message>
        <source>发生异常错误!</source>
        <translation>An unexpected error occurred!</translation>
    </message>
    <message>
        <source>发生异常错误</source>
        <translation>An unexpected error occurred</translation>
    </message>
    <message>
        <source>网络错误</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>发送邮件失败</source>
        <translation>Failed to send the mail</translation>
    </message>
    <message>
        <source>删除会议失败</source>
        <translation>Failed to delete the meeting</translation>
    </message>
    <message>
        <source>网络连接似乎已断开,请检查并重试</source>
        <translation>The network seems to be down, please check and try again</translation>
    </message>
    <message>
        <source>连接到服务器失败！</source>
        <translation>Could not connect to the server.</translation>
    </message>
    <message>
        <source>只能包含数字</source>
        <translation>Digits only</translation>
    </message>
    <message>
        <source>会议正在进行中,暂不能升级</source>
        <translation>A meeting is in progress; the client cannot be upgraded now</translation>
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
    <message>
        <source>程序升级中，不能进行会议</source>
        <translation>The client is being upgraded; no meeting can be started now</translation>
    </message>
    <message>
        <source>网页参数解析错误!</source>
        <translation>The parameters of the web page could not be read!</translation>
    </message>
    <message>
        <source>客户端已启动!</source>
        <translation>The client is running!</translation>
    </message>
    <message>
        <source>邀请</source>
        <translation>Invite</translation>
    </message>
    <message>
        <source>共享</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>聊天</source>
        <translation>Chat</translation>
    </message>
    <message>
        <source>参会人</source>
        <translation>Participants</translation>
    </message>
    <message>
        <source>结束会议</source>
        <translation>End Meeting</translation>
    </message>
    <message>
        <source>会议设置</source>
        <translation>Meeting Settings</translation>
    </message>
    <message>
        <source>反馈</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
    <message>
        <source>未注册用户</source>
        <translation>Not registered</translation>
    </message>
    <message>
        <source>离线</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>在线</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>会议中</source>
        <translation>In a meeting</translation>
    </message>
    <message>
        <source>Varlo摄像头</source>
        <translation>Varlo Camera</translation>
    </message>
    <message>
        <source>忙碌</source>
        <translation>Busy</translation>
    </message>
    <message>
        <source>异常</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Varlo用户被踢</source>
        <translation>You were signed out of the Varlo service</translation>
    </message>
    <message>
        <source>Varlo登录失败</source>
        <translation>Could not sign in to the Varlo service</translation>
    </message>
    <message>
        <source>不能重复输入相同的邮箱</source>
        <translation>This e-mail address was entered already</translation>
    </message>
    <message>
        <source>连接异常，请稍后重试</source>
        <translation>Connection error, please try again later</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>No</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>举手</source>
        <translation>Raised hand</translation>
    </message>
    <message>
        <source>偷笑</source>
        <translation>Snicker</translation>
    </message>
    <message>
        <source>再见</source>
        <translation>Bye</translation>
    </message>
    <message>
        <source>发呆</source>
        <translation>Blank stare</translation>
    </message>
    <message>
        <source>咖啡</source>
        <translation>Coffee</translation>
    </message>
    <message>
        <source>哭</source>
        <translation>Cry</translation>
    </message>
    <message>
        <source>囧</source>
        <translation>Awkward</translation>
    </message>
    <message>
        <source>坏笑</source>
        <translation>Smirk</translation>
    </message>
    <message>
        <source>大笑</source>
        <translation>Laugh</translation>
    </message>
    <message>
        <source>强</source>
        <translation>Thumbs up</translation>
    </message>
    <message>
        <source>得意</source>
        <translation>Proud</translation>
    </message>
    <message>
        <source>微笑</source>
        <translation>Smile</translation>
    </message>
    <message>
        <source>心动</source>
        <translation>Smitten</translation>
    </message>
    <message>
        <source>心碎</source>
        <translation>Broken heart</translation>
    </message>
    <message>
        <source>握手</source>
        <translation>Handshake</translation>
    </message>
    <message>
        <source>无语</source>
        <translation>Speechless</translation>
    </message>
    <message>
        <source>晕</source>
        <translation>Dizzy</translation>
    </message>
    <message>
        <source>汗</source>
        <translation>Sweat</translation>
    </message>
    <message>
        <source>淡定</source>
        <translation>Calm</translation>
    </message>
    <message>
        <source>猪头</source>
        <translation>Pig head</translation>
    </message>
    <message>
        <source>生气</source>
        <translation>Angry</translation>
    </message>
    <message>
        <source>疑问</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>色</source>
        <translation>Drool</translation>
    </message>
    <message>
        <source>花</source>
        <translation>Flower</translation>
    </message>
    <message>
        <source>苦闷</source>
        <translation>Gloomy</translation>
    </message>
    <message>
        <source>衰</source>
        <translation>Unlucky</translation>
    </message>
    <message>
        <source>调皮</source>
        <translation>Cheeky</translation>
    </message>
    <message>
        <source>酒杯</source>
        <translation>Cheers</translation>
    </message>
    <message>
        <source>闭嘴</source>
        <translation>Hush</translation>
    </message>
    <message>
        <source>难过</source>
        <translation>Sad</translation>
    </message>
    <message>
        <source>饭</source>
        <translation>Rice</translation>
    </message>
    <message>
        <source>骷髅</source>
        <translation>Skull</translation>
    </message>
    <message>
        <source>鼓掌</source>
        <translation>Applause</translation>
    </message>
    <message>
        <source>停止播放音</source>
        <translation>Stop Test Sound</translation>
    </message>
    <message>
        <source>测试播放音</source>
        <translation>Play Test Sound</translation>
    </message>
    <message>
        <source>Varlo扬声器</source>
        <translation>Varlo Speaker</translation>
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
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>这台电脑上没有运行钥匙串（如 GNOME 钥匙串或 KWallet），无法记住密码。</source>
        <translation>The password cannot be remembered: no keyring (such as GNOME Keyring or KWallet) is running on this computer.</translation>
    </message>
</context>
<context>
    <name>KVThirdLoginWidget</name>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>登录超时</source>
        <translation>The sign-in timed out</translation>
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
<context>
    <name>WebUrlMeet</name>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>是否结束当前会议，加入新的会议？</source>
        <translation>End the current meeting and join the new one?</translation>
    </message>
</context>
<context>
    <name>AboutUI</name>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>版权所有 © 2024 Korvani 保留所有权利</source>
        <translation>Copyright © 2024 Korvani. All rights reserved.</translation>
    </message>
    <message>
        <source>https://www.korvani.com</source>
        <translation>https://www.korvani.com</translation>
    </message>
</context>
<context>
    <name>DocListWidget</name>
    <message>
        <source>你还没有上传任何文档</source>
        <translation>You have not uploaded any documents yet</translation>
    </message>
    <message>
        <source>没有搜索到相匹配的文档信息</source>
        <translation>No document matches the search</translation>
    </message>
</context>
<context>
    <name>MainUi</name>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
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
        <source>添加联系人</source>
        <translation>Add Contacts</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>上传文档</source>
        <translation>Upload Document</translation>
    </message>
    <message>
        <source>主页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>会议</source>
        <translation>Meetings</translation>
    </message>
    <message>
        <source>通讯录</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>文档</source>
        <translation>Documents</translation>
    </message>
    <message>
        <source>网络异常</source>
        <translation>The network is not available</translation>
    </message>
    <message>
        <source>注销</source>
        <translation>Sign Out</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>我的设备</source>
        <translation>My Devices</translation>
    </message>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>会议正在进行中,暂不能升级</source>
        <translation>A meeting is in progress; the client cannot be upgraded now</translation>
    </message>
    <message>
        <source>支持类型%1</source>
        <translation>Supported types %1</translation>
    </message>
    <message>
        <source>选择上传文件</source>
        <translation>Choose the file to upload</translation>
    </message>
    <message>
        <source>上传出错</source>
        <translation>Upload error</translation>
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
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>关于Korvani</source>
        <translation>About Korvani</translation>
    </message>
</context>
<context>
    <name>MeetingCell</name>
    <message>
        <source>会议时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>会议室号</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>参与者</source>
        <translation>Attendees</translation>
    </message>
    <message>
        <source>开始会议</source>
        <translation>Start Meeting</translation>
    </message>
    <message>
        <source>删除会议</source>
        <translation>Delete Meeting</translation>
    </message>
    <message>
        <source>复制会议信息</source>
        <translation>Copy Meeting Information</translation>
    </message>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>会议进行中，暂不能进行此操作。</source>
        <translation>A meeting is in progress; this cannot be done now.</translation>
    </message>
    <message>
        <source>未找到指定的会议室!</source>
        <translation>The meeting room was not found!</translation>
    </message>
    <message>
        <source>你确定删除该会议吗？</source>
        <translation>Are you sure you want to delete this meeting?</translation>
    </message>
</context>
<context>
    <name>MeetingListWidget</name>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>'%1'会议正在进行中,是否再次进入？</source>
        <translation>The meeting '%1' is in progress. Enter it again?</translation>
    </message>
    <message>
        <source>会议进行中，暂不能进行此操作。</source>
        <translation>A meeting is in progress; this cannot be done now.</translation>
    </message>
    <message>
        <source>无效的会议室号!</source>
        <translation>Invalid meeting room number!</translation>
    </message>
    <message>
        <source>你还没有任何会议记录</source>
        <translation>You have no meetings yet</translation>
    </message>
    <message>
        <source>会议记录中搜索不到记录</source>
        <translation>No meeting matches the search</translation>
    </message>
</context>
<context>
    <name>AddLinkman</name>
    <message>
        <source>添加联系人</source>
        <translation>Add Contacts</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>导入联系人</source>
        <translation>Import contacts</translation>
    </message>
    <message>
        <source>导入Google联系人</source>
        <translation>Google contacts</translation>
    </message>
    <message>
        <source>导入Outlook联系人</source>
        <translation>Outlook contacts</translation>
    </message>
    <message>
        <source>请输入多个邮箱地址，以分号间隔</source>
        <translation>Enter e-mail addresses separated by semicolons</translation>
    </message>
    <message>
        <source>单次最多能添加100个联系人</source>
        <translation>At most 100 contacts can be added at a time</translation>
    </message>
    <message>
        <source>无效邮箱格式，请重新输入</source>
        <translation>Invalid e-mail address, please enter it again</translation>
    </message>
    <message>
        <source>不能添加自己的邮箱到联系人</source>
        <translation>Your own address cannot be a contact</translation>
    </message>
    <message>
        <source>联系人已存在，不能重复添加</source>
        <translation>The contact exists already</translation>
    </message>
    <message>
        <source>不能重复输入相同邮箱</source>
        <translation>The same address was entered twice</translation>
    </message>
    <message>
        <source>添加联系人失败，请检查网络后重试</source>
        <translation>Adding contacts failed. Check the network and try again</translation>
    </message>
    <message>
        <source>添加中...</source>
        <translation>Adding...</translation>
    </message>
    <message>
        <source>联系人为空，请检查后重试。</source>
        <translation>The address book is empty. Check it and try again.</translation>
    </message>
    <message>
        <source>导入联系人失败</source>
        <translation>Importing contacts failed</translation>
    </message>
    <message>
        <source>联系人已到达上限，请删除一些现在联系人后重试.</source>
        <translation>The contact limit is reached. Delete some contacts and try again.</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>已成功添加%1个含邮箱的联系人，%2个联系人未添加.</source>
        <translation>Added %1 contacts with an e-mail address; %2 contacts were not added.</translation>
    </message>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>;</source>
        <translation>; </translation>
    </message>
</context>
<context>
    <name>ThirdContactsImportWidget</name>
    <message>
        <source>导入联系人</source>
        <translation>Import contacts</translation>
    </message>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>登录超时</source>
        <translation>The sign-in timed out</translation>
    </message>
</context>
<context>
    <name>LinkmanListView</name>
    <message>
        <source>开始会议</source>
        <translation>Start Meeting</translation>
    </message>
    <message>
        <source>邀请加入Korvani</source>
        <translation>Invite to Korvani</translation>
    </message>
    <message>
        <source>查看详情</source>
        <translation>View details</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>暂无联系人，请添加</source>
        <translation>No contacts yet. Add one</translation>
    </message>
    <message>
        <source>没有找到相应的联系人</source>
        <translation>No contact matches the search</translation>
    </message>
    <message>
        <source>暂无Korvani联系人，请邀请朋友</source>
        <translation>No Korvani contacts yet. Invite your friends</translation>
    </message>
    <message>
        <source>没有联系人</source>
        <translation>No contacts</translation>
    </message>
    <message>
        <source>确定将该%1从联系人中删除？</source>
        <translation>Remove %1 from your contacts?</translation>
    </message>
    <message>
        <source>删除失败，请重试</source>
        <translation>Delete failed. Please try again</translation>
    </message>
</context>
<context>
    <name>LinkmanItemDelegate</name>
    <message>
        <source>离线</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>在线</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>开会中</source>
        <translation>In a meeting</translation>
    </message>
</context>
<context>
    <name>LinkmanDetails</name>
    <message>
        <source>查看详情</source>
        <translation>View details</translation>
    </message>
    <message>
        <source>开始会议</source>
        <translation>Start Meeting</translation>
    </message>
    <message>
        <source>默认邮箱</source>
        <translation>Default mail</translation>
    </message>
    <message>
        <source>复制邀请</source>
        <translation>Copy invitation</translation>
    </message>
    <message>
        <source>邀请加入Korvani</source>
        <translation>Invite to Korvani</translation>
    </message>
    <message>
        <source>昵称(必填)</source>
        <translation>Name (required)</translation>
    </message>
    <message>
        <source>昵称不能包含特殊字符，请检查后重试</source>
        <translation>The name cannot contain special characters. Please check it and try again</translation>
    </message>
    <message>
        <source>保存失败，请重试。</source>
        <translation>Saving failed. Please try again.</translation>
    </message>
    <message>
        <source>已复制。</source>
        <translation>Copied.</translation>
    </message>
    <message>
        <source>未知连接错误。</source>
        <translation>Unknown connection error.</translation>
    </message>
    <message>
        <source>邀请邮件已发送。</source>
        <translation>The invitation mail has been sent.</translation>
    </message>
    <message>
        <source>邀请你进行视频会议。</source>
        <translation>An invitation to a video meeting.</translation>
    </message>
    <message>
        <source>%1未响应你的会议邀请，请重试。</source>
        <translation>%1 did not answer your meeting invitation. Please try again.</translation>
    </message>
    <message>
        <source>好的</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>meetingCall</name>
    <message>
        <source>%1已拒绝了你的会议邀请。</source>
        <translation>%1 declined your meeting invitation.</translation>
    </message>
    <message>
        <source>%1忙碌中，请稍后重试。</source>
        <translation>%1 is busy. Please try again later.</translation>
    </message>
    <message>
        <source>好的</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>MeetingCallDialog</name>
    <message>
        <source>会议邀请</source>
        <translation>Meeting invitation</translation>
    </message>
    <message>
        <source>拒绝</source>
        <translation>Decline</translation>
    </message>
    <message>
        <source>接受</source>
        <translation>Accept</translation>
    </message>
    <message>
        <source>邀请你进入视频会议，是否现在加入？</source>
        <translation>Invites you to a video meeting. Join now?</translation>
    </message>
    <message>
        <source>邀请你进入视频会议。是否结束当前会议，加入新的会议？</source>
        <translation>Invites you to a video meeting. Leave the current meeting and join the new one?</translation>
    </message>
</context>
<context>
    <name>ShareControlToolUi</name>
    <message>
        <source>显示比例</source>
        <translation>Zoom</translation>
    </message>
</context>
<context>
    <name>ShareChooseUI</name>
    <message>
        <source>共享屏幕</source>
        <translation>Share Screen</translation>
    </message>
    <message>
        <source>共享白板</source>
        <translation>Share Whiteboard</translation>
    </message>
    <message>
        <source>连接服务器失败,请稍后重试</source>
        <translation>Could not connect to the server. Please try again later.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>音频设置</source>
        <translation>Audio Settings</translation>
    </message>
    <message>
        <source>摄像头设置</source>
        <translation>Camera Settings</translation>
    </message>
    <message>
        <source>Varlo内置麦克风</source>
        <translation>Varlo Built-in Microphone</translation>
    </message>
    <message>
        <source>USB外接麦克风</source>
        <translation>USB Microphone</translation>
    </message>
    <message>
        <source>Varlo内置扬声器</source>
        <translation>Varlo Built-in Speaker</translation>
    </message>
    <message>
        <source>USB外接扬声器</source>
        <translation>USB Speaker</translation>
    </message>
    <message>
        <source>HDMI</source>
        <translation>HDMI</translation>
    </message>
    <message>
        <source>音频设置失败!</source>
        <translation>Audio settings failed!</translation>
    </message>
    <message>
        <source>静音</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>取消静音</source>
        <translation>Unmute</translation>
    </message>
    <message>
        <source>平铺视图</source>
        <translation>Tiled View</translation>
    </message>
    <message>
        <source>主讲视图</source>
        <translation>Speaker View</translation>
    </message>
    <message>
        <source>没有可用的Varlo设备</source>
        <translation>No Varlo device available</translation>
    </message>
    <message>
        <source>连接Varlo服务器异常</source>
        <translation>Could not reach the Varlo server</translation>
    </message>
    <message>
        <source>Varlo网络已断开,正在切换到PC开会...</source>
        <translation>Varlo is offline, switching the meeting to this computer...</translation>
    </message>
    <message>
        <source>连接Varlo失败，请检查Varlo的网络后重试</source>
        <translation>Could not connect to Varlo, please check Varlo&apos;s network and try again</translation>
    </message>
    <message>
        <source>Varlo已在线，是否通过Varlo进行会议</source>
        <translation>Varlo is online. Continue the meeting through Varlo?</translation>
    </message>
</context>
<context>
    <name>MicrophoneChooseUI</name>
    <message>
        <source>麦克风</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>扬声器</source>
        <translation>Speaker</translation>
    </message>
    <message>
        <source>电脑麦克风</source>
        <translation>Computer Microphone</translation>
    </message>
    <message>
        <source>麦克风1</source>
        <translation>Microphone 1</translation>
    </message>
    <message>
        <source>麦克风2</source>
        <translation>Microphone 2</translation>
    </message>
    <message>
        <source>麦克风3</source>
        <translation>Microphone 3</translation>
    </message>
    <message>
        <source>电脑扬声器</source>
        <translation>Computer Speaker</translation>
    </message>
    <message>
        <source>扬声器1</source>
        <translation>Speaker 1</translation>
    </message>
    <message>
        <source>扬声器2</source>
        <translation>Speaker 2</translation>
    </message>
    <message>
        <source>扬声器3</source>
        <translation>Speaker 3</translation>
    </message>
    <message>
        <source>音频设置</source>
        <translation>Audio Settings</translation>
    </message>
</context>
<context>
    <name>CameraChooseUI</name>
    <message>
        <source>摄像头</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>摄像头1</source>
        <translation>Camera 1</translation>
    </message>
    <message>
        <source>摄像头2</source>
        <translation>Camera 2</translation>
    </message>
    <message>
        <source>摄像头3</source>
        <translation>Camera 3</translation>
    </message>
    <message>
        <source>摄像头4</source>
        <translation>Camera 4</translation>
    </message>
    <message>
        <source>摄像头设置</source>
        <translation>Camera Settings</translation>
    </message>
    <message>
        <source>Varlo摄像头</source>
        <translation>Varlo Camera</translation>
    </message>
</context>
<context>
    <name>PresentListUI</name>
    <message>
        <source>参会人</source>
        <translation>Participants</translation>
    </message>
    <message>
        <source>全场静音</source>
        <translation>Mute All</translation>
    </message>
    <message>
        <source>锁定会议室</source>
        <translation>Lock Meeting Room</translation>
    </message>
    <message>
        <source>允许全部进入</source>
        <translation>Allow Everyone In</translation>
    </message>
    <message>
        <source>申请主讲</source>
        <translation>Apply to Present</translation>
    </message>
    <message>
        <source>取消主讲</source>
        <translation>Stop Presenting</translation>
    </message>
    <message>
        <source>允许白板标注</source>
        <translation>Allow Whiteboard Annotation</translation>
    </message>
    <message>
        <source>禁止白板标注</source>
        <translation>Forbid Whiteboard Annotation</translation>
    </message>
    <message>
        <source>你已获得主讲权。</source>
        <translation>You are now the presenter.</translation>
    </message>
    <message>
        <source>主席拒绝了你的主讲申请。</source>
        <translation>The host refused your request to present.</translation>
    </message>
    <message>
        <source>你被取消主讲。</source>
        <translation>You are no longer the presenter.</translation>
    </message>
</context>
<context>
    <name>presentCellMenu</name>
    <message>
        <source>设为主讲</source>
        <translation>Make Presenter</translation>
    </message>
    <message>
        <source>取消主讲</source>
        <translation>Stop Presenting</translation>
    </message>
    <message>
        <source>静音</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>取消静音</source>
        <translation>Unmute</translation>
    </message>
    <message>
        <source>踢出会议</source>
        <translation>Remove from Meeting</translation>
    </message>
    <message>
        <source>拒绝申请</source>
        <translation>Refuse Request</translation>
    </message>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>授予此用户主讲权，将取消当前主讲的权限，确认是否继续授予主讲？</source>
        <translation>Making this participant the presenter withdraws the current presenter's right. Make him the presenter?</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>我</source>
        <translation>Me</translation>
    </message>
    <message>
        <source>主席</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>主讲</source>
        <translation>Presenter</translation>
    </message>
    <message>
        <source>,</source>
        <translation>, </translation>
    </message>
    <message>
        <source>(</source>
        <translation>(</translation>
    </message>
    <message>
        <source>)</source>
        <translation>)</translation>
    </message>
</context>
<context>
    <name>DocCell</name>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>是否删除选中文件</source>
        <translation>Delete the selected file?</translation>
    </message>
    <message>
        <source>删除文档</source>
        <translation>Delete Document</translation>
    </message>
</context>
<context>
    <name>DocImpl</name>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>您最多只能上传200个文档</source>
        <translation>You can upload at most 200 documents</translation>
    </message>
    <message>
        <source>文件名过长，请修改文件名</source>
        <translation>The file name is too long; please rename the file</translation>
    </message>
    <message>
        <source>文件过大，无法上传</source>
        <translation>The file is too large to upload</translation>
    </message>
</context>
<context>
    <name>DocUploadUI</name>
    <message>
        <source>上传中...</source>
        <translation>Uploading...</translation>
    </message>
    <message>
        <source>上传失败</source>
        <translation>Upload failed</translation>
    </message>
    <message>
        <source>上传成功</source>
        <translation>Uploaded</translation>
    </message>
    <message>
        <source>上传文档</source>
        <translation>Upload Document</translation>
    </message>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>文件正在上传，确认取消上传吗？</source>
        <translation>The file is being uploaded. Cancel the upload?</translation>
    </message>
</context>
<context>
    <name>MineT5</name>
    <message>
        <source>我的设备</source>
        <translation>My Devices</translation>
    </message>
    <message>
        <source>添加设备</source>
        <translation>Add Device</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>https://www.korvani.com/</source>
        <translation>https://www.korvani.com/</translation>
    </message>
</context>
<context>
    <name>OrderMeetingUI</name>
    <message>
        <source>参会人:</source>
        <translation>Invitees:</translation>
    </message>
    <message>
        <source>主题:</source>
        <translation>Subject:</translation>
    </message>
    <message>
        <source>时间:</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>预约</source>
        <translation>Schedule</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>请输入会议主题</source>
        <translation>Enter the meeting subject</translation>
    </message>
    <message>
        <source>会议主题名称过长</source>
        <translation>The subject is too long</translation>
    </message>
    <message>
        <source>会议内容只允许输入500个字符</source>
        <translation>The description may hold only 500 characters</translation>
    </message>
    <message>
        <source>请输入正确的开始时间</source>
        <translation>Enter a correct start time</translation>
    </message>
    <message>
        <source>请输入正确的结束时间</source>
        <translation>Enter a correct end time</translation>
    </message>
    <message>
        <source>开始时间必须大于当前时间</source>
        <translation>The start must be later than now</translation>
    </message>
    <message>
        <source>结束时间必须大于开始时间</source>
        <translation>The end must be later than the start</translation>
    </message>
    <message>
        <source>无效邮箱，请检查您的邮箱。</source>
        <translation>Invalid e-mail address; please check your addresses.</translation>
    </message>
    <message>
        <source>预约会议</source>
        <translation>Schedule Meeting</translation>
    </message>
    <message>
        <source>请输入会议信息...</source>
        <translation>Enter the meeting information...</translation>
    </message>
</context>
<context>
    <name>SystemSettingUI</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>会议信息</source>
        <translation>Meeting</translation>
    </message>
    <message>
        <source>常用</source>
        <translation>General</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>消息</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CNormalSettingWidget</name>
    <message>
        <source>开机</source>
        <translation>Start-up</translation>
    </message>
    <message>
        <source>开机自动启动Korvani</source>
        <translation>Start Korvani when I log in</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Sign-in</translation>
    </message>
    <message>
        <source>启动Korvani时自动登录</source>
        <translation>Sign in automatically when Korvani starts</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
</context>
<context>
    <name>CMessageSettingWidget</name>
    <message>
        <source>请选择消息保存路径</source>
        <translation>Choose the folder for saved messages</translation>
    </message>
    <message>
        <source>显示新消息数</source>
        <translation>Show the number of new messages</translation>
    </message>
    <message>
        <source>自动保存聊天消息</source>
        <translation>Save chat messages automatically</translation>
    </message>
    <message>
        <source>更改路径</source>
        <translation>Change folder</translation>
    </message>
</context>
<context>
    <name>MeetingInfoWidget</name>
    <message>
        <source>请输入会议室名称!</source>
        <translation>Enter the meeting room name!</translation>
    </message>
    <message>
        <source>会议主题：</source>
        <translation>Subject:</translation>
    </message>
    <message>
        <source>会议号：</source>
        <translation>Meeting ID:</translation>
    </message>
    <message>
        <source>主席：</source>
        <translation>Chair:</translation>
    </message>
    <message>
        <source>会议链接：</source>
        <translation>Meeting link:</translation>
    </message>
</context>
<context>
    <name>CVideoSettingWidget</name>
    <message>
        <source>摄像头：</source>
        <translation>Camera:</translation>
    </message>
    <message>
        <source>分辨率：</source>
        <translation>Resolution:</translation>
    </message>
    <message>
        <source>视频输入设备：</source>
        <translation>Video input:</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>未找到摄像头</source>
        <translation>No camera found</translation>
    </message>
    <message>
        <source>无视频输入设备</source>
        <translation>No video input</translation>
    </message>
</context>
<context>
    <name>T5ZoomDemo</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>AddT5Device</name>
    <message>
        <source>添加设备</source>
        <translation>Add Device</translation>
    </message>
    <message>
        <source>请输入9位设备ID</source>
        <translation>Enter the 9-digit device ID</translation>
    </message>
    <message>
        <source>该设备ID已添加</source>
        <translation>This device ID has already been added</translation>
    </message>
    <message>
        <source>添加设备失败</source>
        <translation>Failed to add the device</translation>
    </message>
    <message>
        <source>无效设备ID,请重新输入</source>
        <translation>Invalid device ID, please enter it again</translation>
    </message>
    <message>
        <source>该设备未连接网络,请通过Korvani手机App进行设置.</source>
        <translation>The device is not connected to the network. Set it up with the Korvani mobile app.</translation>
    </message>
    <message>
        <source>获取设备信息失败</source>
        <translation>Failed to get the device information</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>T5DeviceList</name>
    <message>
        <source>暂无设备</source>
        <translation>No devices</translation>
    </message>
    <message>
        <source>连接服务器失败,请稍后重试</source>
        <translation>Could not connect to the server. Please try again later.</translation>
    </message>
</context>
<context>
    <name>T5ListCell</name>
    <message>
        <source>输入设备名称</source>
        <translation>Enter a device name</translation>
    </message>
    <message>
        <source>已保存</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>保存失败，请检查连接后重试</source>
        <translation>Saving failed. Check the connection and try again.</translation>
    </message>
    <message>
        <source>确定将%1删除？</source>
        <translation>Delete %1?</translation>
    </message>
    <message>
        <source>删除失败,请重试</source>
        <translation>Deleting failed, please try again</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>T5MeetingUI</name>
    <message>
        <source>返回PC</source>
        <translation>Back to PC</translation>
    </message>
    <message>
        <source>设置视频失败，请重试!</source>
        <translation>Setting the video failed, please try again!</translation>
    </message>
    <message>
        <source>Varlo设备名称</source>
        <translation>Varlo device name</translation>
    </message>
</context>
<context>
    <name>T5StartMeetingCell</name>
    <message>
        <source>我的PC</source>
        <translation>My PC</translation>
    </message>
    <message>
        <source>我的设备:%1</source>
        <translation>My device: %1</translation>
    </message>
    <message>
        <source>设备名称</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>设备号:123-456-789</source>
        <translation>Device ID:123-456-789</translation>
    </message>
</context>
<context>
    <name>InviteUI</name>
    <message>
        <source>邀请与会者</source>
        <translation>Invite Participants</translation>
    </message>
    <message>
        <source>通过邮件邀请</source>
        <translation>Invite by e-mail</translation>
    </message>
    <message>
        <source>默认邮箱</source>
        <translation>Default mail</translation>
    </message>
    <message>
        <source>Gmail</source>
        <translation>Gmail</translation>
    </message>
    <message>
        <source>通过Korvani邀请</source>
        <translation>Invite through Korvani</translation>
    </message>
    <message>
        <source>邀请</source>
        <translation>Invite</translation>
    </message>
    <message>
        <source>复制链接</source>
        <translation>Copy Link</translation>
    </message>
    <message>
        <source>复制会议信息</source>
        <translation>Copy Meeting Information</translation>
    </message>
    <message>
        <source>请输入与会者邮箱</source>
        <translation>Enter the participants&apos; e-mail addresses</translation>
    </message>
    <message>
        <source>请加入Korvani正在进行的会议</source>
        <translation>Please join a Korvani meeting in progress</translation>
    </message>
    <message>
        <source>你好。%0A[InviteName]邀请你参加正在进行中的会议。%0A请在PC,Mac,iOS和Android上，通过以下链接加入会议：[MeetingURL]%0A或通过以下会议室号加入：[MeetingNum]%0A</source>
        <translation>Hello.%0A[InviteName] invites you to a meeting in progress.%0AJoin it on PC, Mac, iOS or Android through this link: [MeetingURL]%0Aor with the meeting number: [MeetingNum]%0A</translation>
    </message>
    <message>
        <source>会议主题:</source>
        <translation>Meeting subject:</translation>
    </message>
    <message>
        <source>会议号:</source>
        <translation>Meeting number:</translation>
    </message>
    <message>
        <source>主席:</source>
        <translation>Host:</translation>
    </message>
    <message>
        <source>会议链接:</source>
        <translation>Meeting link:</translation>
    </message>
    <message>
        <source>链接已拷贝</source>
        <translation>Link copied</translation>
    </message>
    <message>
        <source>会议信息已拷贝</source>
        <translation>Meeting information copied</translation>
    </message>
    <message>
        <source>无效邮箱格式，请重新输入</source>
        <translation>Invalid e-mail address, please enter it again</translation>
    </message>
    <message>
        <source>%1%2<byte value="xd"/>
%3%4<byte value="xd"/>
%5%6<byte value="xd"/>
%7%8<byte value="xd"/>
</source>
        <translation>%1 %2<byte value="xd"/>
%3 %4<byte value="xd"/>
%5 %6<byte value="xd"/>
%7 %8<byte value="xd"/>
</translation>
    </message>
</context>
<context>
    <name>PresentRequestUI</name>
    <message>
        <source>主讲申请</source>
        <translation>Presenter Requests</translation>
    </message>
    <message>
        <source>申请用户:</source>
        <translation>Applicants:</translation>
    </message>
    <message>
        <source>同意</source>
        <translation>Approve</translation>
    </message>
    <message>
        <source>拒绝</source>
        <translation>Refuse</translation>
    </message>
</context>
<context>
    <name>JoinRequestUI</name>
    <message>
        <source>加入会议申请</source>
        <translation>Requests to Join</translation>
    </message>
    <message>
        <source>申请人</source>
        <translation>Applicants</translation>
    </message>
    <message>
        <source>选中所有</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>同意</source>
        <translation>Approve</translation>
    </message>
    <message>
        <source>拒绝</source>
        <translation>Refuse</translation>
    </message>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>你还有未处理的请求，是否全部视为拒绝?</source>
        <translation>Some requests are still open. Refuse them all?</translation>
    </message>
</context>
<context>
    <name>T5StartMeetingUI</name>
    <message>
        <source>Varlo忙碌中</source>
        <translation>Varlo is busy</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Varlo离线</source>
        <translation>Varlo is offline</translation>
    </message>
    <message>
        <source>选择会议设备</source>
        <translation>Choose a Meeting Device</translation>
    </message>
    <message>
        <source>设备列表</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>MeetingUI</name>
    <message>
        <source>会议 ID:</source>
        <translation>Meeting ID: </translation>
    </message>
    <message>
        <source>确定退出会议吗？</source>
        <translation>Are you sure you want to leave the meeting?</translation>
    </message>
    <message>
        <source>你确定结束此会议吗？</source>
        <translation>Are you sure you want to end this meeting?</translation>
    </message>
    <message>
        <source>会议室还有 %1 个与会者，你确定结束此会议吗？</source>
        <translation>Participants still in the meeting: %1. Are you sure you want to end this meeting?</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>音频</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>Varlo Device</translation>
    </message>
    <message>
        <source>结束会议</source>
        <translation>End Meeting</translation>
    </message>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
    <message>
        <source>New Meeting</source>
        <translation>New Meeting</translation>
    </message>
    <message>
        <source>主席长时间无响应，请稍后再试.</source>
        <translation>The chair has not answered. Please try again later.</translation>
    </message>
    <message>
        <source>会议</source>
        <translation>Meeting</translation>
    </message>
    <message>
        <source>平铺视图</source>
        <translation>Tiled View</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>网络连接中断，正在恢复连接...</source>
        <translation>The connection was lost. Reconnecting...</translation>
    </message>
    <message>
        <source>Varlo 加载中...</source>
        <translation>Loading Varlo...</translation>
    </message>
    <message>
        <source>正在等待主席的批准进入...</source>
        <translation>Waiting for the chair to let you in...</translation>
    </message>
    <message>
        <source>全屏</source>
        <translation>Full Screen</translation>
    </message>
    <message>
        <source>退出全屏</source>
        <translation>Exit Full Screen</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>正在加入会议 %1</source>
        <translation>Joining meeting %1</translation>
    </message>
    <message>
        <source>正在加入会议...</source>
        <translation>Joining the meeting...</translation>
    </message>
</context>
<context>
    <name>ChatUI</name>
    <message>
        <source>聊天</source>
        <translation>Chat</translation>
    </message>
    <message>
        <source>所有人</source>
        <translation>Everyone</translation>
    </message>
    <message>
        <source>字体</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>表情</source>
        <translation>Emoticons</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
</context>
<context>
    <name>CChatDisplayer</name>
    <message>
        <source>Me</source>
        <translation>Me</translation>
    </message>
    <message>
        <source>me</source>
        <translation>me</translation>
    </message>
    <message>
        <source>all</source>
        <translation>all</translation>
    </message>
    <message>
        <source>系统消息</source>
        <translation>system message</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>选择字体</source>
        <translation>Select font</translation>
    </message>
    <message>
        <source>聊天消息最多只能输入5000个字节。</source>
        <translation>A chat message can hold at most 5000 bytes.</translation>
    </message>
    <message>
        <source>禁止向该用户发送消息！</source>
        <translation>Sending messages to this user is not allowed!</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>选择全部</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>你</source>
        <translation>You</translation>
    </message>
    <message>
        <source>所有人</source>
        <translation>Everyone</translation>
    </message>
</context>
<context>
    <name>MarkToolBar</name>
    <message>
        <source>拖动</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>手写笔</source>
        <translation>Pen</translation>
    </message>
    <message>
        <source>荧光笔</source>
        <translation>Highlighter</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>橡皮擦</source>
        <translation>Eraser</translation>
    </message>
    <message>
        <source>线条</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Colour</translation>
    </message>
</context>
<context>
    <name>TabWhiteBoardForm</name>
    <message>
        <source>白板%1</source>
        <translation>Whiteboard %1</translation>
    </message>
    <message>
        <source>白板</source>
        <translation>Whiteboard</translation>
    </message>
    <message>
        <source>电子白板_</source>
        <translation>Whiteboard_</translation>
    </message>
    <message>
        <source>.tiff已保存。打开</source>
        <translation>.tiff saved. Open the </translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>folder</translation>
    </message>
    <message>
        <source>电子白板保存失败</source>
        <translation>The whiteboard could not be saved</translation>
    </message>
</context>
<context>
    <name>TabCellForm</name>
    <message>
        <source>白板</source>
        <translation>Whiteboard</translation>
    </message>
</context>
<context>
    <name>CAudioSettingDialog</name>
    <message>
        <source>测试音频</source>
        <translation>Audio Test</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CAudioSettingWidget</name>
    <message>
        <source>Varlo内置麦克风</source>
        <translation>Varlo Built-in Microphone</translation>
    </message>
    <message>
        <source>USB外接麦克风</source>
        <translation>USB Microphone</translation>
    </message>
    <message>
        <source>其他麦克风</source>
        <translation>Other Microphone</translation>
    </message>
    <message>
        <source>Varlo内置扬声器</source>
        <translation>Varlo Built-in Speaker</translation>
    </message>
    <message>
        <source>USB外接扬声器</source>
        <translation>USB Speaker</translation>
    </message>
    <message>
        <source>其他扬声器</source>
        <translation>Other Speaker</translation>
    </message>
</context>
<context>
    <name>EditableLabel</name>
    <message>
        <source>不允许为空</source>
        <translation>This cannot be empty</translation>
    </message>
</context>
<context>
    <name>FloatingWindow</name>
    <message>
        <source>视频</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>音频</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
    <message>
        <source>ID:692-58-66</source>
        <translation>ID:692-58-66</translation>
    </message>
    <message>
        <source>停止共享</source>
        <translation>Stop Sharing</translation>
    </message>
    <message>
        <source>暂停共享</source>
        <translation>Pause Sharing</translation>
    </message>
    <message>
        <source>标注</source>
        <translation>Annotate</translation>
    </message>
    <message>
        <source>共享</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>ID:</source>
        <translation>ID: </translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>屏幕共享启动失败</source>
        <translation>Screen sharing could not be started</translation>
    </message>
    <message>
        <source>继续共享</source>
        <translation>Resume Sharing</translation>
    </message>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>你确定结束此会议吗？</source>
        <translation>Are you sure you want to end this meeting?</translation>
    </message>
</context>
<context>
    <name>ImBizService</name>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>设置IM服务信息失败</source>
        <translation>The contact server is not set up correctly</translation>
    </message>
</context>
<context>
    <name>ImTblDevice</name>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>该账号正在另外一个设备上开会，继续登录将使其退出会议，仍然要登录么？</source>
        <translation>This account is in a meeting on another device. Signing in here takes it out of that meeting. Sign in anyway?</translation>
    </message>
    <message>
        <source>继续登录</source>
        <translation>Sign In Anyway</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>连接到服务器失败!</source>
        <translation>Could not connect to the server.</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>你的账号于%1在另外一个设备登录。如非本人操作，请到Korvani官网修改密码.</source>
        <translation>Your account was signed in on another device at %1. If this was not you, change your password on the Korvani website.</translation>
    </message>
    <message>
        <source>重新登录</source>
        <translation>Sign In Again</translation>
    </message>
</context>
<context>
    <name>QAbstractSocket</name>
    <message>
        <source>Socket operation timed out</source>
        <translation>Socket operation timed out</translation>
    </message>
</context>
<context>
    <name>T5::T5BizService</name>
    <message>
        <source>Korvani</source>
        <translation>Korvani</translation>
    </message>
    <message>
        <source>设置Varlo服务信息失败</source>
        <translation>Meeting-room devices (Varlo) cannot be used: no address is set for their service.</translation>
    </message>
</context>
</TS>
