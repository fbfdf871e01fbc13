<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>HardwareInfoDlg</name>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
    <message>
        <source>Confirm change</source>
        <translation>변경 확인</translation>
    </message>
    <message>
        <source>Display Card</source>
        <translation>그래픽카드</translation>
    </message>
    <message>
        <source>Hardware details</source>
        <translation>하드웨어 정보</translation>
    </message>
    <message>
        <source>Mainboard</source>
        <translation>메인보드</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>메모리</translation>
    </message>
</context>
<context>
    <name>RigLoginPage</name>
    <message>
        <source>Auto Save</source>
        <translation>자동 로그인</translation>
    </message>
    <message>
        <source>Failed to connect agent server.</source>
        <translation>서버를 연결하지 못했습니다.</translation>
    </message>
    <message>
        <source>Load config file error.</source>
        <translation>설정 파일을 불러오지 못했습니다.</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>로그인</translation>
    </message>
    <message>
        <source>Login failed.</source>
        <translation>로그인 실패.</translation>
    </message>
    <message>
        <source>Login succeed.</source>
        <translation>로그인 성공.</translation>
    </message>
    <message>
        <source>Please input account password.</source>
        <translation>액세스 암호를 입력하십시오.</translation>
    </message>
    <message>
        <source>Please input agent server address</source>
        <translation>서버 IP 주소를 입력하십시오.</translation>
    </message>
    <message>
        <source>Please input correct server address.</source>
        <translation>올바른 IP 주소를 입력하십시오.</translation>
    </message>
    <message>
        <source>Please input server address.</source>
        <translation>서버 IP 주소를 입력하십시오.</translation>
    </message>
    <message>
        <source>Please input user password</source>
        <translation>액세스 암호를 입력하십시오.</translation>
    </message>
</context>
<context>
    <name>BrMessageBox</name>
    <message>
        <source> clinets </source>
        <translation>대</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>대화 창</translation>
    </message>
    <message>
        <source>Hello</source>
        <translation>닫기</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>닫기</translation>
    </message>
    <message>
        <source>We found hardware information of </source>
        <translation>발견</translation>
    </message>
    <message>
        <source>had changed, please check in time.</source>
        <translation>클라이언트 하드웨어가 변경되었습니다. 확인하십시오.</translation>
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
        <translation>기계 명</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>그룹</translation>
    </message>
    <message>
        <source>Mainboard</source>
        <translation>메인보드</translation>
    </message>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>Display Card</source>
        <translation>그래픽카드</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>메모리</translation>
    </message>
    <message>
        <source>Time Changed</source>
        <translation>변경 시간</translation>
    </message>
    <message>
        <source>Name_70</source>
        <translation>70</translation>
    </message>
    <message>
        <source>Group_95</source>
        <translation>95</translation>
    </message>
    <message>
        <source>Mainboard_140</source>
        <translation>140</translation>
    </message>
    <message>
        <source>CPU_135</source>
        <translation>135</translation>
    </message>
    <message>
        <source>Display Card_135</source>
        <translation>135</translation>
    </message>
    <message>
        <source>Memory_65</source>
        <translation>65</translation>
    </message>
    <message>
        <source>Time Changed_130</source>
        <translation>130</translation>
    </message>
</context>
<context>
    <name>_t_hardwareHeader</name>
    <message>
        <source>Hardware Type</source>
        <translation>하드웨어 유형</translation>
    </message>
    <message>
        <source>Hardware Type_70</source>
        <translation>70</translation>
    </message>
    <message>
        <source>Previous Hardware</source>
        <translation>기존 하드웨어</translation>
    </message>
    <message>
        <source>Previous Hardware_194</source>
        <translation>194</translation>
    </message>
    <message>
        <source>Current Hardware</source>
        <translation>새 하드웨어</translation>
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
        <translation>%1[%2/%3]</translation>
    </message>
    <message>
        <source>All Workstations</source>
        <translation>모든 클라이언트</translation>
    </message>
    <message>
        <source>Confirm hardware change</source>
        <translation>하드웨어 변경 확인</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>나가기</translation>
    </message>
    <message>
        <source>Hardware Detail</source>
        <translation>하드웨어 정보</translation>
    </message>
    <message>
        <source>Hardware Monitoring TOOL of vzq</source>
        <translation>Nulvane 하드웨어 변경 모니터링 도구</translation>
    </message>
    <message>
        <source>No answer from the service since %1. The table shows its last answer.</source>
        <translation>%1부터 서비스 응답이 없습니다. 표는 마지막 응답을 보여 줍니다.</translation>
    </message>
    <message>
        <source>No usable answer from the service since %1. The table shows its last answer.</source>
        <translation>%1부터 서비스 응답을 사용할 수 없습니다. 표는 마지막 응답을 보여 줍니다.</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>보기</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>경고</translation>
    </message>
</context>
<context>
    <name>brRigWatchClass</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Skyforge Hardware Monitoring Tool&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Nulvane 하드웨어 변경 모니터링 도구&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Automatic startup</source>
        <translation>부팅 자동 활성화</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
    <message>
        <source>Confrim Change</source>
        <translation>변경 확인</translation>
    </message>
    <message>
        <source>Enable popover</source>
        <translation>팝업 알림 활성화</translation>
    </message>
    <message>
        <source>Hardware Details</source>
        <translation>하드웨어 정보</translation>
    </message>
    <message>
        <source>Show Change Only</source>
        <translation>변경 사항만 표시</translation>
    </message>
    <message>
        <source>brRigWatch</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
