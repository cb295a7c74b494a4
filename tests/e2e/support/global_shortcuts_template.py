'''The desktop portal's GlobalShortcuts interface (version 1) for the desktop tests, written from
the published interface: CreateSession, BindShortcuts and ListShortcuts answer through a Request
object's Response signal, after the method returned, as the portal does; Activated and
Deactivated, and ShortcutsChanged when the person picks another combination in the desktop's
settings, are sent on request through the mock interface.

Parameters: "trigger", the trigger description the desktop reports for every bound shortcut (the
person's choice in the desktop's dialog); without it, the preferred trigger as given. "refuse":
true to answer BindShortcuts with response 1, as when the person cancels the dialog.'''

import dbus
from gi.repository import GLib

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.GlobalShortcuts'
SYSTEM_BUS = False

REQUEST_IFACE = 'org.freedesktop.portal.Request'
SESSION_IFACE = 'org.freedesktop.portal.Session'


def load(mock, parameters):
    mock.trigger = parameters.get('trigger')
    mock.refuse = bool(parameters.get('refuse', False))
    mock.sessions = {}
    mock.AddProperties(MAIN_IFACE, {'version': dbus.UInt32(1)})


def _sender_part(sender):
    return sender[1:].replace('.', '_')


def _answer(mock, sender, options, code, results):
    '''Places the Request object and sends its Response once the method call has returned.'''
    token = str(options.get('handle_token', 'request%d' % len(mockobject.objects)))
    path = '%s/request/%s/%s' % (MAIN_OBJ, _sender_part(sender), token)
    if path not in mockobject.objects:
        mock.AddObject(path, REQUEST_IFACE, {}, [('Close', '', '', '')])

    def respond():
        mockobject.objects[path].EmitSignal(REQUEST_IFACE, 'Response', 'ua{sv}',
                                            [dbus.UInt32(code), dbus.Dictionary(results, signature='sv')])
        return False

    GLib.idle_add(respond)
    return dbus.ObjectPath(path)


@dbus.service.method(MAIN_IFACE, in_signature='a{sv}', out_signature='o', sender_keyword='sender')
def CreateSession(self, options, sender):
    token = str(options.get('session_handle_token', 'session%d' % len(self.sessions)))
    session = '%s/session/%s/%s' % (MAIN_OBJ, _sender_part(sender), token)
    self.sessions[session] = []
    self.AddObject(session, SESSION_IFACE, {'version': dbus.UInt32(1)}, [('Close', '', '', '')])
    return _answer(self, sender, options, 0, {'session_handle': dbus.String(session)})


def _described(self, shortcuts):
    described = []
    for shortcut_id, properties in shortcuts:
        trigger = self.trigger if self.trigger is not None else properties.get('preferred_trigger', '')
        described.append((shortcut_id, dbus.Dictionary({
            'description': dbus.String(properties.get('description', '')),
            'trigger_description': dbus.String(trigger),
        }, signature='sv')))
    return dbus.Array(described, signature='(sa{sv})')


@dbus.service.method(MAIN_IFACE, in_signature='oa(sa{sv})sa{sv}', out_signature='o', sender_keyword='sender')
def BindShortcuts(self, session_handle, shortcuts, parent_window, options, sender):
    if str(session_handle) not in self.sessions:
        raise dbus.exceptions.DBusException('no such session', name='org.freedesktop.portal.Error.NotFound')
    if self.refuse:
        return _answer(self, sender, options, 1, {})
    self.sessions[str(session_handle)] = _described(self, shortcuts)
    return _answer(self, sender, options, 0, {'shortcuts': self.sessions[str(session_handle)]})


@dbus.service.method(MAIN_IFACE, in_signature='oa{sv}', out_signature='o', sender_keyword='sender')
def ListShortcuts(self, session_handle, options, sender):
    bound = self.sessions.get(str(session_handle), dbus.Array([], signature='(sa{sv})'))
    return _answer(self, sender, options, 0, {'shortcuts': bound})


def _send(self, signal, shortcut_id, token):
    options = {'activation_token': dbus.String(token)} if token else {}
    for session, bound in self.sessions.items():
        if any(str(bound_id) == shortcut_id for bound_id, _ in bound):
            self.EmitSignal(MAIN_IFACE, signal, 'osta{sv}', [
                dbus.ObjectPath(session), shortcut_id, dbus.UInt64(GLib.get_monotonic_time() // 1000),
                dbus.Dictionary(options, signature='sv')])


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def Press(self, shortcut_id, activation_token):
    '''The person presses the bound trigger: Activated, then Deactivated as the keys are let go.'''
    _send(self, 'Activated', shortcut_id, activation_token)
    _send(self, 'Deactivated', shortcut_id, '')


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def ChangeTrigger(self, trigger):
    '''The person picks another combination in the desktop's settings: ShortcutsChanged for every session.'''
    self.trigger = trigger
    for session, bound in self.sessions.items():
        self.sessions[session] = _described(self, [(shortcut_id, properties) for shortcut_id, properties in bound])
        self.EmitSignal(MAIN_IFACE, 'ShortcutsChanged', 'oa(sa{sv})',
                        [dbus.ObjectPath(session), self.sessions[session]])
