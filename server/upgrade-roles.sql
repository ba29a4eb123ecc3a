-- Upgrades the rights of a server set up with an earlier clockwren.sql to those a fresh one has:
-- rows tied to the session's login role (session_user, which SET ROLE does not change), members
-- adding only the columns the program fills, only the two groups connecting to the database, the
-- members' zones and the day views that count in them. Run once, after upgrade-stamp-key.sql, as
-- the owner of the tables (psql -v ON_ERROR_STOP=1 -d clockwren -f upgrade-roles.sql); run again,
-- it changes nothing. No stamp is touched.

BEGIN;

DO $$
BEGIN
    EXECUTE format('REVOKE CONNECT ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO clockwren_member, clockwren_reader',
                   current_database());
END
$$;

ALTER TABLE clockwren.stamps ALTER COLUMN member SET DEFAULT session_user;

CREATE TABLE IF NOT EXISTS clockwren.members (
    member    text PRIMARY KEY,
    time_zone text NOT NULL
        CHECK (CAST('2000-01-01 00:00:00+00' AS timestamptz) AT TIME ZONE time_zone IS NOT NULL)
);

-- The policies as clockwren.sql has them; the earlier ones went by current_user.
DROP POLICY IF EXISTS member_reads_own ON clockwren.stamps;
DROP POLICY IF EXISTS member_adds_own ON clockwren.stamps;
CREATE POLICY member_reads_own ON clockwren.stamps FOR SELECT TO clockwren_member
    USING (member = session_user);
CREATE POLICY member_adds_own ON clockwren.stamps FOR INSERT TO clockwren_member
    WITH CHECK (member = session_user AND current_user = session_user);

ALTER TABLE clockwren.members ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS member_reads_own_zone ON clockwren.members;
DROP POLICY IF EXISTS reader_reads_zones ON clockwren.members;
CREATE POLICY member_reads_own_zone ON clockwren.members FOR SELECT TO clockwren_member
    USING (member = session_user);
CREATE POLICY reader_reads_zones ON clockwren.members FOR SELECT TO clockwren_reader
    USING (true);

-- The views as clockwren.sql has them; the earlier day view took each line's date as written.
DROP VIEW IF EXISTS clockwren.own_days;
DROP VIEW IF EXISTS clockwren.days;
CREATE VIEW clockwren.days WITH (security_barrier) AS
SELECT member,
       CAST(local_at AS date) AS day,
       CAST(min(CASE WHEN kind = 'IN' THEN local_at END) AS time) AS first_in,
       CAST(max(CASE WHEN kind = 'OUT' THEN local_at END) AS time) AS last_out
FROM (SELECT s.member,
             s.kind,
             (s.stamped_at - make_interval(mins => s.utc_offset)) AT TIME ZONE 'UTC'
                 AT TIME ZONE coalesce(m.time_zone, current_setting('TimeZone')) AS local_at
      FROM clockwren.stamps AS s
      LEFT JOIN clockwren.members AS m ON m.member = s.member) AS moments
GROUP BY member, CAST(local_at AS date);
CREATE VIEW clockwren.own_days WITH (security_barrier) AS
SELECT day, first_in, last_out FROM clockwren.days WHERE member = session_user;

REVOKE ALL ON SCHEMA clockwren FROM PUBLIC;
REVOKE ALL ON clockwren.stamps, clockwren.members, clockwren.days, clockwren.own_days FROM PUBLIC;
-- The earlier INSERT on the whole table, the member and the time of arrival with it.
REVOKE INSERT ON clockwren.stamps FROM clockwren_member;
GRANT USAGE ON SCHEMA clockwren TO clockwren_member, clockwren_reader;
GRANT SELECT, INSERT (machine_id, stamped_at, utc_offset, kind)
    ON clockwren.stamps TO clockwren_member;
GRANT SELECT ON clockwren.members TO clockwren_member, clockwren_reader;
GRANT SELECT ON clockwren.days TO clockwren_reader;
GRANT SELECT ON clockwren.own_days TO clockwren_member;

COMMIT;
