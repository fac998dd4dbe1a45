@echo off
rem The nightly run of the mailbox for the Windows Task Scheduler: program
rem "cmd.exe", arguments "/c C:\BOX\tabrik-nightly.cmd".  tabrik.exe and
rem envdate.exe stand beside this file; MAILBOX is the directory that holds
rem rufzahl.cfg, which tabrik looks for only in the current directory.
rem The task ends with tabrik's status: 6 is a complete run.
set MAILBOX=C:\BOX
cd /d "%MAILBOX%"
if errorlevel 1 exit /b 1
"%~dp0envdate.exe"
if errorlevel 1 exit /b %ERRORLEVEL%
rem The jobs that call ENVS2.BAT come here, for instance: call nightly.bat
"%~dp0tabrik.exe"
exit /b %ERRORLEVEL%
