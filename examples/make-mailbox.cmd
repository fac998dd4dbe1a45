@echo off
rem Usage: make-mailbox.cmd DIRECTORY
rem Lays out the example mailbox in DIRECTORY (made if missing): rufzahl.cfg,
rem an empty report directory reports\, and the example call logs in logs\
rem under today's call-log names, so that tabrik.exe run in DIRECTORY reports
rem them.  Run it where the zip was unpacked: the example files are beside
rem it, envdate.exe one directory up.
rem Today's date is taken from the ENVS2.BAT that envdate.exe writes in
rem DIRECTORY: the local date of Windows, as tabrik.exe reads it, whatever the
rem console's date format.
setlocal
if "%~1"=="" (
    echo usage: make-mailbox.cmd DIRECTORY 1>&2
    exit /b 2
)
set BOX=%~f1
if not exist "%BOX%\logs\" mkdir "%BOX%\logs"
if not exist "%BOX%\reports\" mkdir "%BOX%\reports"
copy /y "%~dp0rufzahl.cfg" "%BOX%\rufzahl.cfg" >nul
if errorlevel 1 exit /b 1
pushd "%BOX%"
if errorlevel 1 exit /b 1
"%~dp0..\envdate.exe"
if errorlevel 1 exit /b 1
call ENVS2.BAT
popd
rem FILENAME is DDMMYYYY.ASC; the call logs are named by the year counted
rem from 1900, the month and the day.
set DAY=%FILENAME:~0,2%
set MONTH=%FILENAME:~2,2%
set /a YEAR=%FILENAME:~4,4% - 1900
copy /y "%~dp0logs\year.log" "%BOX%\logs\IN%YEAR%.ASC" >nul
if errorlevel 1 exit /b 1
copy /y "%~dp0logs\month.log" "%BOX%\logs\IN%YEAR%%MONTH%.ASC" >nul
if errorlevel 1 exit /b 1
copy /y "%~dp0logs\day.log" "%BOX%\logs\IN%YEAR%%MONTH%%DAY%.ASC" >nul
if errorlevel 1 exit /b 1
exit /b 0
