@echo off
rem The nightly run of the mailbox for the Windows Task Scheduler: copy this
rem file beside tabrik.exe and envdate.exe (say C:\TABRIK) and schedule the
rem program "cmd.exe" with the arguments "/c C:\TABRIK\tabrik-nightly.cmd".
rem MAILBOX is the directory that holds rufzahl.cfg, which tabrik looks for
rem only in the current directory.
rem The task ends with tabrik's status: 6 is a complete run.
set MAILBOX=C:\BOX
cd /d "%MAILBOX%"
if errorlevel 1 exit /b 1
"%~dp0envdate.exe"
if errorlevel 1 exit /b %ERRORLEVEL%
rem The jobs that call ENVS2.BAT come here, for instance: call nightly.bat
"%~dp0tabrik.exe"
exit /b %ERRORLEVEL%
