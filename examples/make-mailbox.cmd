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
rem Unlike make-mailbox on POSIX systems, this leaves the calls on the dates
rem of the bundled logs (their day is 18 December 2026): moving them to
rem today means rewriting bytes 3 to 10 of each 189-byte call record, and cmd
rem can neither cut a file at a byte nor write the zero bytes that the
rem records hold.  The reports are still today's: tabrik.exe picks the logs
rem by their names and prints the calls' dates as they stand.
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
