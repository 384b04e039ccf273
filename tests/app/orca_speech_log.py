"""A speech server for Orca that writes what it would say to a file, one utterance a line.

Orca takes it as its speech server factory ("speechServerFactory": "orca_speech_log", with this
folder on PYTHONPATH); the file is BRINDLECAP_SPEECH_LOG. Each line is written at once, so a test
can wait for it. Key echoes are left out: only what Orca says of the application is written.
"""
import os

from orca import speechserver


class SpeechServer(speechserver.SpeechServer):
    _server = None

    @staticmethod
    def getFactoryName():
        return "Speech log"

    @staticmethod
    def getSpeechServers():
        return [SpeechServer.getSpeechServer()]

    @staticmethod
    def getSpeechServer(info=None):
        if SpeechServer._server is None:
            SpeechServer._server = SpeechServer()
        return SpeechServer._server

    @staticmethod
    def shutdownActiveServers():
        if SpeechServer._server is not None:
            SpeechServer._server.shutdown()

    def __init__(self):
        super().__init__()
        self._file = open(os.environ["BRINDLECAP_SPEECH_LOG"], "a", encoding="utf-8")

    def getInfo(self):
        return [self.getFactoryName(), "log"]

    def getVoiceFamilies(self):
        return []

    def _write(self, text):
        if text and self._file:
            self._file.write(" ".join(text.split()) + "\n")
            self._file.flush()

    def speak(self, text=None, acss=None, interrupt=True):
        self._write(text)

    def speakCharacter(self, character, acss=None):
        self._write(character)

    def sayAll(self, utteranceIterator, progressCallback):
        for context, _ in utteranceIterator:
            self._write(context.utterance)

    def shutdown(self):
        if self._file:
            self._file.close()
            self._file = None
        SpeechServer._server = None
